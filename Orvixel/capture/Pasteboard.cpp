#include "Orvixel/capture/Pasteboard.h"

#include "Orvixel/core/Prefs.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/defaults/Defaults.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>

namespace orvixel {
namespace {

constexpr qint64 kMaxImageBytes = 512LL * 1024 * 1024;

// The whole file, when it is there, fits in memory and decodes as the image `format` its type
// on the clipboard names. Naming the format keeps the reader from trying (and loading) every
// image codec on the data.
std::optional<QByteArray> readImageFile(const QString& path, const QByteArray& format) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxImageBytes) return std::nullopt;
  QByteArray bytes = file.readAll();
  if (bytes.isEmpty()) return std::nullopt;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setAutoDetectImageFormat(false);
  if (!reader.canRead()) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<QString> imageTypeOfExtension(const QString& extension) {
  if (extension == QLatin1String("png")) return QStringLiteral("image/png");
  if (extension == QLatin1String("jpg")) return QStringLiteral("image/jpeg");
  if (extension == QLatin1String("gif")) return QStringLiteral("image/gif");
  return std::nullopt;
}

bool copyFileToPasteboard(const QUrl& fileUrl) {
  const QString path = fileUrl.toLocalFile();
  const auto type = imageTypeOfExtension(QFileInfo(path).suffix());
  QString mode = defaults().stringValue(key::clipboardMode);
  if (mode != "file" && mode != "image") mode = QStringLiteral("fileAndImage");
  auto item = std::make_unique<QMimeData>();
  if (mode != "file" && type) {
    const auto bytes = readImageFile(path, QFileInfo(path).suffix().toLatin1());
    if (!bytes) return false;
    item->setData(*type, *bytes);
  }
  if (!(mode == "image" && type)) item->setUrls({QUrl::fromLocalFile(path)});
  return clipboard().write(std::move(item));
}

}  // namespace orvixel
