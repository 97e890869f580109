/*
 * Decides which picture or colour stands in for a screen's desktop, and draws window images on top
 * of it. A request first copies the settings, the screen's identity and its last snapshot into
 * CoverInputs, then turns that copy into content; the first half belongs on the GUI thread, the
 * second may run on a worker. Decoded pictures and failed files sit in two process-wide tables
 * under one mutex. A custom picture that cannot be loaded gives way to the desktop picture, and
 * that one to the last snapshot or a plain fill.
 */
#include "Orvixel/capture/Wallpaper.h"

#include "Orvixel/core/HexColor.h"
#include "Orvixel/core/Prefs.h"
#include "platform/core/Tasks.h"
#include "platform/defaults/Defaults.h"
#include "platform/imageio/ExactCodec.h"
#include "platform/screen/DesktopPicture.h"

#include <QColorSpace>
#include <QFileInfo>
#include <QImageReader>
#include <QMutexLocker>
#include <QPainter>
#include <QScreen>
#include <QSet>

#include <cmath>

namespace orvixel {
namespace Wallpaper {
namespace {

// A picture file as it is now: a replaced or repaired file at the same path is another key.
struct FileKey {
  QString path;
  qint64 size = -1;
  qint64 modified = 0;
  friend bool operator==(const FileKey&, const FileKey&) = default;
};
size_t qHash(const FileKey& k, size_t seed = 0) {
  return ::qHashMulti(seed, k.path, k.size, k.modified);
}

QHash<FileKey, QImage>& imageCache() {
  static QHash<FileKey, QImage> cache;
  return cache;
}
QSet<FileKey>& failedImages() {
  static QSet<FileKey> failed;
  return failed;
}

// The caches are filled from the GUI thread and from background decoding.
QMutex& cacheMutex() {
  static QMutex mutex;
  return mutex;
}

constexpr qsizetype kMaxCachedImages = 4;

// A screen that is not in the list gives -1.
int screenIndex(const QScreen* screen) {
  const auto list = screenList();
  const auto it = std::find(list.begin(), list.end(), screen);
  return it == list.end() ? -1 : int(it - list.begin());
}

// What a screen's cover content depends on, read on the GUI thread; turning it into the content
// may run the desktop's settings tools and decode pictures, which is safe on any thread.
struct CoverInputs {
  QString mode;
  QString customPath;
  QColor color;
  bool hasScreen = false;
  QString screenName;
  int screenIndex = -1;
  std::optional<Snapshot> snapshot;
};

CoverInputs coverInputs(const QScreen* screen) {
  CoverInputs in;
  in.mode = defaults().stringValue(key::wallpaperMode);
  in.customPath = defaults().stringValue(key::wallpaperPath);
  in.color = color();
  in.hasScreen = screen != nullptr;
  if (screen) {
    in.screenName = screen->name();
    in.screenIndex = screenIndex(screen);
  }
  // The snapshot is copied out here, so that the later work never touches the shared snapshot
  // table, which has no lock.
  if (const auto it = snapshots().constFind(displayIDOfScreen(screen));
      it != snapshots().constEnd())
    in.snapshot = *it;
  return in;
}

DesktopImage desktopImageOf(const CoverInputs& in) {
  const DesktopPicture picture =
      in.hasScreen ? desktopPictures().pictureOf(in.screenName, in.screenIndex) : DesktopPicture{};
  DesktopImage out;
  // A snapshot of the current picture wins, which also spares the decoding; two absent URLs count
  // as equal. Next comes the picture file, and if that fails, even a snapshot of another picture
  // is used. The snapshot's age plays no part here.
  if (in.snapshot && in.snapshot->url == picture.url)
    out.picture = in.snapshot->image;
  else if (auto loaded = picture.url ? loadImage(*picture.url) : std::nullopt)
    out.picture = *loaded;
  else if (in.snapshot)
    out.picture = in.snapshot->image;
  out.fillColor = picture.fillColor.value_or(QColor(Qt::black));
  out.fill = picture.allowClipping.value_or(true);
  return out;
}

CoverContent coverContentOf(const CoverInputs& in) {
  if (in.mode == "color") return {std::nullopt, in.color, true};
  // An empty path, a failed load and a mode other than these two all end at the desktop picture
  // below.
  if (in.mode == "custom" && !in.customPath.isEmpty())
    if (auto picture = loadImage(QUrl::fromLocalFile(in.customPath)))
      return {*picture, Qt::black, true};
  const DesktopImage desktop = desktopImageOf(in);
  return {desktop.picture, desktop.fillColor, desktop.fill};
}

}  // namespace

QColor color() {
  if (auto c = parseHexColor(defaults().stringValue(key::wallpaperColor))) return *c;
  // The result is dereferenced unchecked, so this literal must stay one that parseHexColor
  // accepts.
  return *parseHexColor(QStringLiteral("#D6DEE6"));
}

std::optional<QImage> loadImage(const QUrl& fileUrl) {
  if (!fileUrl.isLocalFile()) return std::nullopt;
  const QFileInfo info(fileUrl.toLocalFile());
  // A missing file gets size -1 and time 0, so it too is remembered as failed, and becomes a new
  // key once it appears.
  const FileKey key{info.absoluteFilePath(), info.exists() ? info.size() : -1,
                    info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0};
  {
    // Held only for the look-up, as decoding under it would stall the other callers. Two threads
    // may thus decode the same file at once; the second insert then replaces an equal entry.
    QMutexLocker lock(&cacheMutex());
    if (auto it = imageCache().constFind(key); it != imageCache().constEnd()) return *it;
    if (failedImages().contains(key)) return std::nullopt;
  }
  QImageReader reader(key.path);  // keeps Qt's allocation limit against oversized pictures
  pinImageFormat(reader);
  // Applies the orientation stored in the file, such as a photo's EXIF rotation.
  reader.setAutoTransform(true);
  QImage image = reader.read();
  QMutexLocker lock(&cacheMutex());
  if (image.isNull()) {
    failedImages().insert(key);
    return std::nullopt;
  }
  // With four pictures held, the next insert empties the cache first, so the count goes from 4 to
  // 1. Images handed out earlier stay valid, because QImage shares its data by reference count.
  if (imageCache().size() >= kMaxCachedImages) imageCache().clear();
  imageCache().insert(key, image);
  return image;
}

QCoro::Task<> preloadImage(const QUrl& fileUrl) {
  auto load = [fileUrl] { loadImage(fileUrl); };
  return runInBackground(std::move(load), Priority::Utility);
}

void clearImageCaches() {
  QMutexLocker lock(&cacheMutex());
  imageCache().clear();
  failedImages().clear();
}

std::optional<QUrl> desktopImageURL(const QScreen* screen) {
  if (!screen) return std::nullopt;
  return desktopPictures().pictureOf(screen->name(), screenIndex(screen)).url;
}

QCoro::Task<std::optional<QUrl>> desktopImageURLInBackground(const QScreen* screen) {
  if (!screen) co_return std::nullopt;
  // Name and index are taken before the first suspension, so the worker never touches the QScreen,
  // which may vanish meanwhile.
  const QString name = screen->name();
  const int index = screenIndex(screen);
  auto lookUp = [name, index] { return desktopPictures().pictureOf(name, index).url; };
  co_return co_await runInBackground(std::move(lookUp), Priority::Utility);
}

DesktopImage desktopImage(const QScreen* screen) {
  return desktopImageOf(coverInputs(screen));
}

CoverContent coverContent(const QScreen* screen) {
  return coverContentOf(coverInputs(screen));
}

QCoro::Task<CoverContent> coverContentInBackground(const QScreen* screen) {
  CoverInputs inputs = coverInputs(screen);
  // The plain colour needs neither tools nor decoding.
  if (inputs.mode == "color") co_return coverContentOf(inputs);
  auto work = [inputs = std::move(inputs)] { return coverContentOf(inputs); };
  co_return co_await runInBackground(std::move(work), Priority::UserInitiated);
}

QImage windowBackdrop(const QImage& image, const QScreen* screen, double scale) {
  const double level = defaults().doubleValue(key::windowPadding);
  // A padding level of 1 at scale 2 gives (20 + 12) * 2 = 64 pixels on each side; level 0 at scale
  // 1 still leaves 12.
  const double padding = std::trunc((level * 20 + 12) * scale);
  // Only a hand-edited setting gets here out of range; the window then goes without a backdrop.
  if (!std::isfinite(padding) || padding < 0 || padding > 16384 || image.isNull()) return image;
  // The range check has to come first: converting a NaN or a too large double to int is undefined.
  const int pad = int(padding);
  const QSize size(image.width() + 2 * pad, image.height() + 2 * pad);
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return image;
  out.setColorSpace(image.colorSpace().isValid() ? image.colorSpace()
                                                 : QColorSpace(QColorSpace::SRgb));
  const CoverContent content = coverContent(screen);
  out.fill(content.background);
  QPainter p(&out);
  if (content.picture && !content.picture->isNull()) {
    // The backdrop always covers: scale by the larger ratio, centre, and cut the overflow.
    const QImage& picture = *content.picture;
    // For an 864 x 664 result and a 1920 x 1080 picture the ratios are 0.45 and about 0.615; the
    // larger gives about 1180 x 664, so some 158 pixels fall off on the left and on the right.
    const double k =
        std::max(double(size.width()) / picture.width(), double(size.height()) / picture.height());
    QRectF target(0, 0, picture.width() * k, picture.height() * k);
    target.moveCenter(QRectF(QPointF(0, 0), QSizeF(size)).center());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, picture);
  }
  p.drawImage(QPoint(pad, pad), image);
  return out;
}

}  // namespace Wallpaper
}  // namespace orvixel
