#pragma once

#include "Orvixel/capture/CaptureError.h"
#include "Orvixel/capture/OwnWindows.h"
#include "platform/geometry/ScreenInfo.h"
#include "platform/screen/ScreenContent.h"

#include <QColorSpace>
#include <QCoroTask>
#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QRectF>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace orvixel {

class ScreenSource;

// Grabs display regions and single windows, keeps the last list of shareable content and the
// wallpaper snapshots, and decides which of our own windows appear in a capture. One engine
// lives for the life of the process; it is bound to the main thread. Grabs and content reads run
// on worker threads; every operation completes on the main thread.
class CaptureEngine : public QObject {
  Q_OBJECT

 public:
  // Over the process-wide screen layer and the program's own windows.
  explicit CaptureEngine(QObject* parent = nullptr);
  CaptureEngine(ScreenSource& source, OwnWindowList ownWindows, QObject* parent = nullptr);
  ~CaptureEngine() override;

  // Installs the four observers and starts the warm-up refresh. Called once.
  void start();

  // The pixels of `rect` (display-local points; none: the whole display) of the display, at the
  // display's pixel size, without our own raised panels. Throws CaptureError (permissionMissing,
  // displayNotFound) or the screen layer's own error unchanged. For one still picture: panels
  // that only leaving the screen can keep out of it (see ScreenSource::grabStill) leave it for
  // the moment of the grab.
  QCoro::Task<QImage> captureDisplay(DisplayID displayID, std::optional<QRectF> rect,
                                     std::optional<QColorSpace> colorSpace, bool showsCursor);
  // The same for one of a series of grabs (a scrolling capture's frames): our panels stay on
  // screen and what they cover is redrawn from what lies beneath.
  QCoro::Task<QImage> captureFrame(DisplayID displayID, std::optional<QRectF> rect,
                                   bool showsCursor);

  // One window alone and its scale (pixels per point). Throws CaptureError (permissionMissing,
  // windowNotFound) or the screen layer's own error unchanged.
  QCoro::Task<std::pair<QImage, double>> captureWindow(uint32_t windowID);

  // Refetches the content and brings the wallpaper snapshots up to date; never fails.
  QCoro::Task<> refreshShareableContent();

  // The numbers of our own windows that stay visible in captures and recordings.
  QSet<uint32_t> keptOwnWindows() const;

  const std::optional<ShareableContent>& content() const { return content_; }

  // Tests: how long observer 1 waits between its two refreshes (3 s).
  void setScreenChangeWait(std::chrono::milliseconds wait) { screenChangeWait_ = wait; }

 signals:
  // After every refresh (also a failed one) has completed.
  void refreshed();

 private:
  QCoro::Task<QImage> capture(DisplayID displayID, std::optional<QRectF> rect,
                              std::optional<QColorSpace> colorSpace, bool showsCursor, bool still);
  QCoro::Task<ShareableContent> shareableContent();
  QCoro::Task<ShareableContent> fetch();
  QCoro::Task<> refreshWallpaperSnapshots();
  bool isStale(const ShareableContent& content, const QList<OwnWindow>& own,
               const QSet<uint32_t>& kept) const;
  QList<uint32_t> leftOut(const ShareableContent& content, const QList<OwnWindow>& own,
                          const QSet<uint32_t>& kept) const;

  ScreenSource& source_;
  OwnWindowList ownWindows_;
  std::optional<ShareableContent> content_;
  QList<QMetaObject::Connection> observers_;
  std::chrono::milliseconds screenChangeWait_{3000};
  // Cleared when the engine goes, so tasks still running stop touching it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orvixel
