#include "platform/imageio/ExactCodec.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QImageIOPlugin>
#include <QImageReader>
#include <QImageWriter>
#include <QPluginLoader>
#include <QThread>

#include <memory>

namespace orvixel {
namespace {

// Qt's JPEG plugin, found on the plugin path as Qt's own loader finds it, or null (for instance
// in a build with the codecs linked in, where Qt's writer finds it without loading anything).
QImageIOPlugin* jpegPlugin() {
  static QImageIOPlugin* const plugin = []() -> QImageIOPlugin* {
    // Kept for the life of the process, like the plugins Qt's own loader keeps.
    auto* loader = new QPluginLoader(QStringLiteral("imageformats/qjpeg"));
    QObject* root = loader->instance();
    // Where Qt's loader keeps it too, whichever thread asked first. A plugin Qt's loader made
    // before is there already.
    QCoreApplication* app = QCoreApplication::instance();
    if (root && app && root->thread() == QThread::currentThread())
      root->moveToThread(app->thread());
    return qobject_cast<QImageIOPlugin*>(root);
  }();
  return plugin;
}

bool writeWithQt(QIODevice& device, const QImage& image, int quality) {
  QImageWriter writer(&device, "jpeg");
  writer.setQuality(quality);
  return writer.write(image);
}

}  // namespace

bool writeJpeg(QIODevice& device, const QImage& image, int quality) {
  QImageIOPlugin* plugin = jpegPlugin();
  if (!plugin || !(plugin->capabilities(&device, "jpeg") & QImageIOPlugin::CanWrite))
    return writeWithQt(device, image, quality);
  const std::unique_ptr<QImageIOHandler> handler(plugin->create(&device, "jpeg"));
  if (!handler) return writeWithQt(device, image, quality);
  handler->setOption(QImageIOHandler::Quality, quality);
  return handler->write(image);
}

QByteArray formatOfSignature(const QByteArray& head) {
  if (head.startsWith("\x89PNG\r\n\x1a\n")) return "png";
  if (head.startsWith("\xff\xd8\xff")) return "jpeg";
  if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) return "gif";
  return {};
}

void pinImageFormat(QImageReader& reader) {
  QIODevice* device = reader.device();
  if (!device || (!device->isOpen() && !device->open(QIODevice::ReadOnly))) return;
  const QByteArray format = formatOfSignature(device->peek(8));
  if (format.isEmpty()) return;
  reader.setFormat(format);
  reader.setAutoDetectImageFormat(false);
}

}  // namespace orvixel
