#pragma once

#include "platform/screen/ScreenSource.h"

#include <QColor>
#include <QHash>

#include <functional>
#include <mutex>

namespace orvixel {

// The test double of the screen layer: content and pixels set by the test, calls counted.
class FakeScreenSource : public ScreenSource {
  Q_OBJECT

 public:
  struct DisplayGrab {
    uint32_t display = 0;
    QRect region;
    bool withCursor = false;
    QList<uint32_t> leftOut;
    QList<uint32_t> justHidden;  // still grabs only
  };

  using ScreenSource::ScreenSource;

  bool available() const override;
  ShareableContent content() override;
  QImage grabDisplay(const DisplayInfo& display, const QRect& region, bool withCursor,
                     const QList<uint32_t>& leftOut) override;
  StillGrab grabStill(const DisplayInfo& display, const QRect& region, bool withCursor,
                      const QList<uint32_t>& leftOut, const QList<uint32_t>& justHidden) override;
  void putBack(const QList<uint32_t>& windows) override;
  QImage grabDisplayIncluding(const DisplayInfo& display, const QList<uint32_t>& windows) override;
  WindowGrab grabWindow(uint32_t id) override;

  void setAvailable(bool on);
  void setContent(const ShareableContent& content);
  // The next content() calls throw ScreenError while set.
  void setContentFails(bool fails);
  // Display grabs throw ScreenError while set.
  void setGrabFails(bool fails);
  // Fill colours of display grabs and of snapshot grabs (grabDisplayIncluding).
  void setGrabColor(QColor color);
  void setIncludingColor(QColor color);
  void setWindowImage(uint32_t id, const QImage& image);
  // Still grabs report these windows (those of them left out) as taken off the screen.
  void setTakesOff(const QList<uint32_t>& windows);

  // Still grabs also count among displayGrabs().
  int stillGrabs() const;
  QList<uint32_t> putBackWindows() const;

  int contentCalls() const;
  QList<DisplayGrab> displayGrabs() const;
  QList<QList<uint32_t>> includingGrabs() const;

  void emitScreensChanged() { emit screensChanged(); }
  void emitActiveWindowChanged() { emit activeWindowChanged(); }
  void emitCurrentDesktopChanged() { emit currentDesktopChanged(); }

 private:
  mutable std::mutex mutex_;
  bool available_ = true;
  bool contentFails_ = false;
  bool grabFails_ = false;
  ShareableContent content_;
  QColor grabColor_ = Qt::white;
  QColor includingColor_ = QColor(40, 90, 160);
  QHash<uint32_t, QImage> windowImages_;
  int contentCalls_ = 0;
  QList<DisplayGrab> displayGrabs_;
  QList<QList<uint32_t>> includingGrabs_;
  QList<uint32_t> takesOff_;
  int stillGrabs_ = 0;
  QList<uint32_t> putBack_;
};

}  // namespace orvixel
