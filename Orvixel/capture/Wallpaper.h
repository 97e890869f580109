#pragma once

#include "platform/geometry/ScreenInfo.h"

#include <QColor>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QUrl>

#include <functional>
#include <optional>

class QScreen;

namespace orvixel {

// What stands in for the desktop of a screen: the desktop picture, the custom wallpaper file or
// a plain colour, by the wallpaper settings; and the last grabbed desktop of each display.
// Main thread only.
namespace Wallpaper {

// One display's desktop (what lies below the desktop icons) as the capture engine last grabbed
// it, with the desktop picture it belonged to.
struct Snapshot {
  std::optional<QUrl> url;
  QDateTime at;  // set to the distant past to mark it stale
  QImage image;
};

// The latest snapshot per display; entries are replaced, never removed.
QHash<DisplayID, Snapshot>& snapshots();
// Whether the display of `screen` needs a new snapshot: none yet, another desktop picture, or
// more than 300 s old; never in the plain-colour mode.
bool isStale(const QScreen* screen);
// The same with the screen's current desktop picture already looked up; false at once in the
// plain-colour mode.
bool isStale(const QScreen* screen, const std::optional<QUrl>& currentURL);
// Whether snapshots are kept at all (not in the plain-colour mode).
bool snapshotsWanted();
// Marks every snapshot stale, keeping its picture.
void invalidateSnapshots();

// The `wallpaperColor` setting, or #D6DEE6 when it does not parse.
QColor color();

// A decoded picture file, through a cache of at most four keyed by path, size and modification
// time; a file that failed to decode is not read again until it changes.
// Safe from any thread.
std::optional<QImage> loadImage(const QUrl& fileUrl);
// Decodes the picture into that cache in background work, so the desktop cover's next look-up
// of it does not decode on the GUI thread.
QCoro::Task<> preloadImage(const QUrl& fileUrl);

struct DesktopImage {
  std::optional<QImage> picture;
  QColor fillColor = Qt::black;
  bool fill = true;
};
// The desktop picture of a screen (its snapshot when it belongs to the current picture).
DesktopImage desktopImage(const QScreen* screen);
// The current desktop picture's identifier of a screen, when the desktop names one.
std::optional<QUrl> desktopImageURL(const QScreen* screen);
// The same, looked up in background work (the desktop's settings tools may take a while); the
// screen is read at the call.
QCoro::Task<std::optional<QUrl>> desktopImageURLInBackground(const QScreen* screen);

struct CoverContent {
  std::optional<QImage> picture;
  QColor background;
  bool fill = true;  // true: scale to fill, cropping; false: fit inside
};
// What stands in for the desktop of a screen, by `wallpaperMode`.
CoverContent coverContent(const QScreen* screen);
// The same with the desktop's settings tools and the decoding in background work; the settings,
// the screen and its snapshot are read at the call. The plain colour completes at once.
QCoro::Task<CoverContent> coverContentInBackground(const QScreen* screen);

// A window image centred on the screen's wallpaper with `windowPadding` space around it; the
// input unchanged when it cannot be drawn.
QImage windowBackdrop(const QImage& image, const QScreen* screen, double scale);

// Tests: the wall clock of the staleness rule, and emptying the picture caches.
void setClock(std::function<QDateTime()> clock);
QDateTime now();  // the clock above
void clearImageCaches();

}  // namespace Wallpaper

// Whether a grabbed picture is (almost) entirely black: every pixel of its 8 × 8 reduction at
// most 8 in each of red, green and blue. Fully transparent counts as black.
bool isNearlyBlack(const QImage& image);

}  // namespace orvixel
