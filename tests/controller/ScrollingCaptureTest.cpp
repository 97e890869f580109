/*
 * Plays a user scrolling a window and checks the picture ScrollingCapture stitches from it, then
 * checks panel placement and HUD texts without a capture. The page offset in ScrollingDevices is
 * the shared state: the wheel or a test moves it, and the next grabbed frame shows the page from
 * there. A timer hands the current HUDModel to the test's callback while the capture task runs, so
 * the callback can start, scroll and finish it. make() has to come before run(), which uses the
 * objects it builds.
 */
#include "tests/controller/ControllerFakes.h"

#include "Orvixel/capture/HUDModel.h"
#include "Orvixel/capture/HUDPanel.h"
#include "Orvixel/capture/ScrollingCapture.h"
#include "Orvixel/core/RecordingPanels.h"
#include "platform/input/SyntheticPointer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QRandomGenerator>
#include <QTimer>

namespace orvixel::test {
namespace {

// A scrollable window under the area: a header, a footer and a tall page between them that the
// synthetic wheel scrolls (clamped at the page's end).
class ScrollingDevices : public FakeCaptureDevices {
 public:
  // Width and height are in points and get scaled, but pageHeight is already in pixels. At scale
  // 2, 200 x 240 becomes 400 x 480; the body is then 444 rows and a 500-row page can scroll by 56.
  ScrollingDevices(int width, int height, int pageHeight, double scale)
      : width_(int(width * scale)),
        height_(int(height * scale)),
        page_(width_, pageHeight, QImage::Format_ARGB32_Premultiplied) {
    // The fixed seed gives the same page on each run, and the random blocks make its strips
    // differ, so one vertical offset can be told from another.
    QRandomGenerator random(11);
    for (int y = 0; y < pageHeight; y += 4) {
      QPainter p(&page_);
      for (int x = 0; x < width_; x += 16)
        p.fillRect(x, y, 16, 4, QColor::fromRgb(random.bounded(256), 80, 80));
    }
    displays = {{1, QRectF(0, 0, 800, 600), scale, nullptr}};
  }

  // First page row shown under the header, in pixels, from 0 to maxScroll().
  int scroll = 0;
  // The page must be at least as tall as the body: a negative result would break the range
  // std::clamp needs in WheelPointer.
  int maxScroll() const { return page_.height() - body(); }
  int body() const { return height_ - kHeader - kFooter; }
  static constexpr int kHeader = 20;
  static constexpr int kFooter = 16;

  // The ideal result has the header and footer once, around the whole page: 20 + 700 + 16 = 736
  // rows with the defaults.
  QImage expected() const {
    QImage e(width_, kHeader + page_.height() + kFooter, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&e);
    p.fillRect(0, 0, width_, kHeader, Qt::darkCyan);
    p.drawImage(0, kHeader, page_);
    p.fillRect(0, kHeader + page_.height(), width_, kFooter, Qt::darkMagenta);
    return e;
  }

  // The rectangle is recorded but does not crop: the frame is the whole window at the current
  // scroll, so the area a test selects must match the window's size.
  QCoro::Task<QImage> captureDisplay(DisplayID id, std::optional<QRectF> rect, bool) override {
    displayCalls.push_back({id, rect, false});
    QImage f(width_, height_, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&f);
    p.fillRect(0, 0, width_, kHeader, Qt::darkCyan);
    p.drawImage(QPoint(0, kHeader), page_, QRect(0, scroll, width_, body()));
    p.fillRect(0, height_ - kFooter, width_, kFooter, Qt::darkMagenta);
    co_return f;
  }

 private:
  int width_;
  int height_;
  QImage page_;
};

class WheelPointer : public FakeSyntheticPointer {
 public:
  explicit WheelPointer(ScrollingDevices& devices) : devices_(devices) {}
  bool scroll(int pixels) override {
    // The base gets the unclamped amount. In the auto-scroll test 84 is logged although the page
    // can move just 56.
    FakeSyntheticPointer::scroll(pixels);
    devices_.scroll = std::clamp(devices_.scroll + pixels, 0, devices_.maxScroll());
    return true;
  }

 private:
  ScrollingDevices& devices_;
};

struct Toasted {
  QString title;
  double seconds;
};

class ScrollingCaptureTest : public ::testing::Test {
 protected:
  void make(double scale = 1, int pageHeight = 700) {
    // The devices come first because the pointer keeps a reference to them.
    devices_ = std::make_unique<ScrollingDevices>(200, 240, pageHeight, scale);
    pointer_ = std::make_unique<WheelPointer>(*devices_);
    capture_ = std::make_unique<ScrollingCapture>(
        *devices_, panels_, *pointer_, [this](const QString& title, const QString&, double s) {
          toasts_.push_back({title, s});
        });
  }
  // Runs the capture, calling `drive` with the model every 20 ms while it runs.
  std::optional<QImage> run(std::function<void(HUDModel&)> drive) {
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      // There may be no model yet, or no longer; such a tick is skipped.
      if (HUDModel* m = ScrollingCapture::current()) drive(*m);
    });
    timer.start(20);
    const QRectF area(100, 100, 200, 240);
    // The last rectangle is the same area with y measured from the other edge of the 600-point
    // display: 600 - 100 - 240 = 260.
    return runTask(capture_->run(devices_->displays.front(), area, QRectF(100, 260, 200, 240)));
  }

  FakeRecordingPanels panels_;
  std::unique_ptr<ScrollingDevices> devices_;
  std::unique_ptr<WheelPointer> pointer_;
  std::unique_ptr<ScrollingCapture> capture_;
  std::vector<Toasted> toasts_;
};

TEST_F(ScrollingCaptureTest, CancelBeforeTheStartTakesNoFrame) {
  make();
  // Finishing with false is the cancel, here sent before setStarted().
  const auto image = run([](HUDModel& m) { m.setFinished(false); });
  EXPECT_FALSE(image);
  EXPECT_TRUE(devices_->displayCalls.empty());
  EXPECT_EQ(panels_.log, (std::vector<QString>{"show", "hide"}));
}

TEST_F(ScrollingCaptureTest, ScrollingByHandStitchesThePage) {
  make();
  int step = 0;
  const auto image = run([&](HUDModel& m) {
    m.setStarted(true);
    // Once the first frame is in, each tick scrolls a little by hand, until the end; then Done.
    if (m.height() == 0) return;
    if (devices_->scroll < devices_->maxScroll()) {
      // Steps cycle through 37, 48 and 59 rows, well under the 204-row body, so neighbouring
      // positions overlap.
      devices_->scroll = std::min(devices_->scroll + 37 + (step++ % 3) * 11, devices_->maxScroll());
    } else if (m.height() == devices_->expected().height()) {
      // Reaching the page's end is not enough, as the last position may not be stitched yet; Done
      // waits for the full 736.
      m.setFinished(true);
    }
  });
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), devices_->expected().size());
  EXPECT_EQ(image->pixel(5, image->height() - 1),
            devices_->expected().pixel(5, image->height() - 1));
  // Row 368 lies inside the page, while the check above reads the footer's last row.
  EXPECT_EQ(image->pixel(5, image->height() / 2),
            devices_->expected().pixel(5, image->height() / 2));
  EXPECT_EQ(panels_.log.back(), QStringLiteral("hide"));
}

TEST_F(ScrollingCaptureTest, AutoScrollRunsToTheEndAndFinishes) {
  // The callback does not call setFinished(), so the run returns because auto-scroll finds the
  // end.
  make(2, 500);
  bool asked = false;
  const auto image = run([&](HUDModel& m) {
    m.setStarted(true);
    if (!asked && m.height() > 0) {
      asked = true;
      capture_->startAutoScroll(m);
      devices_->pointerAt = m.area().center();  // the warp put the pointer there
    }
  });
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), devices_->expected().size());
  ASSERT_FALSE(pointer_->scrolls.empty());
  EXPECT_EQ(pointer_->scrolls.front(), 84);  // 0.35 x 240 points
  EXPECT_EQ(pointer_->moves.size(), 1u);
}

TEST_F(ScrollingCaptureTest, MovingThePointerStopsAutoScrollButNotTheRun) {
  make();
  LogCapture log;
  int ticks = 0;
  const auto image = run([&](HUDModel& m) {
    m.setStarted(true);
    if (ticks++ == 3) {
      capture_->startAutoScroll(m);
      devices_->pointerAt = m.area().center() + QPointF(3, 0);  // within 3 points: goes on
    }
    // An offset of (3, 1) is about 3.16 points from the centre, just past the tolerance.
    if (ticks == 30) devices_->pointerAt = m.area().center() + QPointF(3, 1);
    // Finishing waits until auto-scroll is off, which shows that the run outlived it.
    if (ticks > 30 && !m.autoScroll()) m.setFinished(true);
  });
  EXPECT_TRUE(image);
  EXPECT_TRUE(log.contains(QStringLiteral("auto-scroll: pointer moved, stopping")));
  EXPECT_GE(pointer_->scrolls.size(), 1u);
}

TEST(ScrollingCapturePlacement, PanelsKeepClearOfTheAreaAndTheScreenEdges) {
  const QRectF visible(0, 0, 1000, 800);
  // Y grows upwards here. Below the first area the panel sits at 300 - 12 - 40 = 248; under the
  // second there is no room, so it goes to 10 + 200 + 12 = 222.
  const QSizeF hud(420, 40);
  // Room below: below the area.
  EXPECT_EQ(ScrollingCapture::hudFrame(hud, QRectF(300, 300, 200, 200), visible).y(), 248);
  // At the bottom: above it.
  EXPECT_EQ(ScrollingCapture::hudFrame(hud, QRectF(300, 10, 200, 200), visible).y(), 222);
  // As tall as the screen: inside, 12 points above its bottom; x kept 8 points from the edge.
  const QRectF inside = ScrollingCapture::hudFrame(hud, QRectF(0, 0, 300, 800), visible);
  EXPECT_EQ(inside.y(), 12);
  EXPECT_EQ(inside.x(), 8);
  // Preview: right of the area, else left of it, top edges aligned.
  EXPECT_EQ(ScrollingCapture::previewFrame(QRectF(100, 100, 200, 300), visible),
            QRectF(314, 100, 180, 300));
  // On the right it would start at 1014, past the screen, so it goes left: 800 - 14 - 180 = 606.
  EXPECT_EQ(ScrollingCapture::previewFrame(QRectF(800, 100, 200, 300), visible).x(), 606);
}

TEST(ScrollingCaptureHUD, TextsFollowTheModel) {
  HUDModel m;
  EXPECT_EQ(HUDView::title(m), QStringLiteral("Scroll to where it starts"));
  EXPECT_EQ(HUDView::subtitle(m), QStringLiteral("Then Start Capture"));
  m.setStarted(true);
  m.setHeight(1000);
  EXPECT_EQ(HUDView::subtitle(m), QStringLiteral("1000 pt tall"));
  m.setLost(true);
  EXPECT_EQ(HUDView::title(m), QStringLiteral("Scroll slower"));
  // Lost is still set, so this also checks that auto-scroll takes precedence in the title.
  m.setAutoScroll(true);
  EXPECT_EQ(HUDView::title(m), QStringLiteral("Auto-scrolling · move the mouse to stop"));
}

}  // namespace
}  // namespace orvixel::test
