/*
 * Keeps the last grabbed desktop of each display and decides when it must be grabbed again; a
 * separate test tells whether a picture is almost black. Invalidation only moves the time stamp
 * back, so a stale picture stays usable until it is replaced. The table and the replaceable clock
 * have no lock.
 */
#include "Orvixel/capture/Wallpaper.h"
#include "Orvixel/core/Prefs.h"
#include "platform/defaults/Defaults.h"

#include <QPainter>

namespace orvixel {
namespace Wallpaper {
namespace {

std::function<QDateTime()>& clock() {
  static std::function<QDateTime()> c = [] { return QDateTime::currentDateTimeUtc(); };
  return c;
}

QDateTime distantPast() {
  return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

constexpr qint64 kMaxSnapshotAgeSeconds = 300;

}  // namespace

QHash<DisplayID, Snapshot>& snapshots() {
  static QHash<DisplayID, Snapshot> table;
  return table;
}

bool snapshotsWanted() {
  return defaults().stringValue(key::wallpaperMode) != "color";
}

bool isStale(const QScreen* screen) {
  if (!snapshotsWanted()) return false;
  const auto it = snapshots().constFind(displayIDOfScreen(screen));
  if (it == snapshots().constEnd()) return true;
  // Looked up only once an entry exists, as this may run the desktop's settings tools.
  if (desktopImageURL(screen) != it->url) return true;
  // An age of exactly 300 000 ms still counts as fresh, 300 001 ms does not.
  return it->at.msecsTo(clock()()) > kMaxSnapshotAgeSeconds * 1000;
}

bool isStale(const QScreen* screen, const std::optional<QUrl>& currentURL) {
  if (!snapshotsWanted()) return false;
  const auto it = snapshots().constFind(displayIDOfScreen(screen));
  if (it == snapshots().constEnd()) return true;
  if (currentURL != it->url) return true;
  return it->at.msecsTo(clock()()) > kMaxSnapshotAgeSeconds * 1000;
}

void invalidateSnapshots() {
  for (auto& s : snapshots()) s.at = distantPast();
}

void setClock(std::function<QDateTime()> c) {
  clock() = c ? std::move(c) : [] { return QDateTime::currentDateTimeUtc(); };
}

QDateTime now() {
  return clock()();
}

}  // namespace Wallpaper

bool isNearlyBlack(const QImage& image) {
  QImage small(8, 8, QImage::Format_RGBA8888_Premultiplied);
  if (small.isNull() || image.isNull()) return false;
  // Needed before drawing: a new QImage holds undefined bytes, which would show through
  // transparent parts of the picture.
  small.fill(Qt::transparent);
  {
    QPainter p(&small);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(0, 0, 8, 8), image);
  }
  for (int y = 0; y < 8; ++y) {
    const uchar* row = small.constScanLine(y);
    // Premultiplied bytes already include the alpha, so white at alpha 8 reads as 8 and passes as
    // black.
    for (int x = 0; x < 8; ++x)
      if (row[4 * x] > 8 || row[4 * x + 1] > 8 || row[4 * x + 2] > 8) return false;
  }
  return true;
}

}  // namespace orvixel
