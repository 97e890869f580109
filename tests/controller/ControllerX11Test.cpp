/*
 * Captures known windows from a live X server and compares the stored files with the pixels that
 * were shown. The fixture's controller reads the real screen but takes its selections from a
 * queue, so no overlay opens; the RealOverlay cases open the selection overlay and steer it with
 * xdotool. The scrolling case bypasses the controller and runs ScrollingCapture on the same
 * devices. Prompts are fakes throughout, and each test has its own temporary library. Because a
 * capture blocks the test inside runTask, anything that must happen meanwhile is driven by timers
 * or by a script started beforehand.
 */
#include "tests/controller/ControllerFakes.h"

#include "Orvixel/capture/CaptureController.h"
#include "Orvixel/capture/CaptureEngine.h"
#include "Orvixel/capture/HUDModel.h"
#include "Orvixel/capture/PreviousArea.h"
#include "Orvixel/capture/ScrollingCapture.h"
#include "Orvixel/capture/TextCapture.h"
#include "Orvixel/core/DropShadow.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/library/Library.h"
#include "Orvixel/libraryui/QuickAccessController.h"
#include "Orvixel/overlay/OverlayView.h"
#include "platform/core/Tasks.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/input/SyntheticPointer.h"
#include "platform/screen/XcbScreenSource.h"
#include "tests/support/PointerScript.h"
#include "tests/support/RenderedText.h"
#include "tests/support/RunTask.h"
#include "tests/support/X11Probe.h"
#include "tests/support/XTestWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace orvixel::test {
namespace {

// The real desktop, with the user's pick and held keys scripted.
class ScriptedPickDevices : public SystemCaptureDevices {
 public:
  using SystemCaptureDevices::SystemCaptureDevices;
  // One answer is used up per selection, from the front. With the queue empty the selection counts
  // as cancelled, so an unexpected request ends at once instead of waiting for a user.
  std::deque<SelectionResult> answers;
  Qt::KeyboardModifiers held;

  // The select below never opens an overlay, so there is none to be busy.
  bool overlayBusy() const override { return false; }
  QCoro::Task<SelectionResult> select(SelectionMode, StartInstant,
                                      std::optional<SelectionRecordingPick>, FrozenStills,
                                      bool) override {
    // The answer is copied out before pop_front destroys the element it came from.
    SelectionResult next = answers.empty() ? SelectionResult::cancelled() : answers.front();
    if (!answers.empty()) answers.pop_front();
    co_return next;
  }
  Qt::KeyboardModifiers modifiers() const override { return held; }
};

// Compares colour only: the mask drops the alpha byte, so an opaque and a transparent pixel of the
// same RGB match. A null image fails, as the loops would otherwise have nothing to check and
// report success.
bool allPixels(const QImage& image, QRgb rgb) {
  if (image.isNull()) return false;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xffffff) != (rgb & 0xffffff)) return false;
  return true;
}

// A borderless window showing `image` at one pixel per pixel.
std::unique_ptr<QLabel> showImage(const QImage& image, QPoint at) {
  auto w = std::make_unique<QLabel>(nullptr, Qt::FramelessWindowHint);
  w->setPixmap(QPixmap::fromImage(image));
  w->setContentsMargins(0, 0, 0, 0);
  w->setGeometry(QRect(at, image.size()));
  w->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  // Exposure means the window may paint, not that its pixels have reached the screen, so a capture
  // needs this extra pause.
  QTest::qWait(300);
  return w;
}

// A controller on the real desktop and its own selection overlay.
struct RealOverlay {
  // The engine is declared below but is already constructed here, since members are initialised
  // before the constructor body runs.
  explicit RealOverlay(Library& library) {
    CaptureController::Parts parts;
    parts.devices = std::make_unique<SystemCaptureDevices>(engine);
    parts.prompts = std::make_unique<FakeCapturePrompts>();
    controller = std::make_unique<CaptureController>(library, std::move(parts));
  }
  // The order of these three matters: the engine is built from the source and the controller's
  // devices from the engine, and destruction runs the other way, controller first.
  XcbScreenSource source;
  CaptureEngine engine{source, currentOwnWindows};
  std::unique_ptr<CaptureController> controller;
};

// Fixture for captures whose pixels are real and whose picks are scripted. Alerts collect in
// prompts_->alerts, which lets a test show why a capture produced no file.
class ControllerX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDefaults_ = setDefaults(std::make_unique<MemoryDefaults>());
    registerDefaults();
    defaults().setValue(key::captureSound, false);
    // The plain area capture; inline annotation has its own case.
    defaults().setValue(key::inlineAnnotate, false);
    ASSERT_TRUE(dir_.isValid());
    saveFolder_ = dir_.filePath("Saved");
    QDir().mkpath(saveFolder_);
    defaults().setValue(key::saveFolder, saveFolder_);
    library_ = std::make_unique<Library>(dir_.filePath("Library"), true);
    auto devices = std::make_unique<ScriptedPickDevices>(engine_);
    devices_ = devices.get();
    auto prompts = std::make_unique<FakeCapturePrompts>();
    prompts_ = prompts.get();
    CaptureController::Parts parts;
    parts.devices = std::move(devices);
    parts.prompts = std::move(prompts);
    controller_ = std::make_unique<CaptureController>(*library_, std::move(parts));
  }
  void TearDown() override {
    // Background work may still be using the library when a test body ends, so both waits come
    // before the resets. The earlier defaults return last, once the controller and library that
    // ran under the test's settings are gone.
    TextCapture::waitUntilIndexed();
    threadPool(Priority::Utility).waitForDone();
    controller_.reset();
    library_.reset();
    setDefaults(std::move(previousDefaults_));
  }

  // QDir lists by name, not by time of capture, so an index does not say which capture came first.
  // Tests with two files check both or search by size.
  QStringList captures() const { return QDir(library_->captures()).entryList(QDir::Files); }
  // An index out of range gives an empty name and then a null image, so a missing file shows up as
  // a failed expectation and not as a crash.
  QImage capture(int i) const {
    return QImage(QDir(library_->captures()).filePath(captures().value(i)));
  }
  // The widget's area as the overlay would answer it on the primary display.
  SelectionResult areaOf(const QWidget& w, QMargins inset = {}) const {
    QScreen* screen = QGuiApplication::primaryScreen();
    // The margins move each side inwards, which lets a test pick an area strictly inside the
    // window.
    const QRect qt = QRect(w.mapToGlobal(QPoint(0, 0)), w.size()) - inset;
    return SelectionResult::area(displayIDOfScreen(screen), frameOfScreen(screen),
                                 fromQt(QRectF(qt)));
  }

  // A solid window, once the screen shows it.
  std::unique_ptr<QWidget> showShown(QColor colour, QRect at) {
    auto w = showSolid(colour, at);
    // The check captures through the same engine the test will use, so once it succeeds the next
    // capture can see the window too. A fixed delay could be too short on a slow machine.
    test::waitUntilShown(*w, colour, [this](QRect r) {
      return runTask(engine_.captureDisplay(displayIDOfScreen(QGuiApplication::primaryScreen()),
                                            QRectF(r), std::nullopt, false));
    });
    return w;
  }

  XcbScreenSource source_;
  CaptureEngine engine_{source_, currentOwnWindows};
  std::unique_ptr<Defaults> previousDefaults_;
  QTemporaryDir dir_;
  QString saveFolder_;
  std::unique_ptr<Library> library_;
  std::unique_ptr<CaptureController> controller_;
  ScriptedPickDevices* devices_ = nullptr;
  FakeCapturePrompts* prompts_ = nullptr;
};

TEST_F(ControllerX11Test, AreaCaptureStoresExactlyTheSelectedPixelsAndRepeatsAsPreviousArea) {
  defaults().setValue(key::copyAfterCapture, true);
  defaults().setValue(key::autoSave, true);
  auto w = showShown(QColor(200, 40, 90), QRect(150, 130, 300, 200));
  // The margins are left, top, right, bottom: 300 - 20 - 30 = 250 wide and 200 - 10 - 40 = 150
  // high, the size expected below. Staying inside the window keeps the desktop behind it out of
  // the picture.
  devices_->answers.push_back(areaOf(*w, QMargins(20, 10, 30, 40)));
  runTask(controller_->captureArea(CaptureAction::standard, std::chrono::steady_clock::now()));

  ASSERT_EQ(captures().size(), 1);
  const QImage stored = capture(0);
  EXPECT_EQ(stored.size(), QSize(250, 150));
  EXPECT_TRUE(allPixels(stored, qRgb(200, 40, 90)));
  EXPECT_EQ(QDir(library_->thumbs()).entryList(QDir::Files).size(), 1);
  ASSERT_TRUE(library_->store().latest());
  EXPECT_EQ(controller_->quickAccess().model().items().size(), 1);
  // The image is on the clipboard because copyAfterCapture was switched on above.
  const QMimeData* board = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(board);
  EXPECT_TRUE(board->hasFormat("image/png"));
  const QStringList saved = QDir(saveFolder_).entryList(QDir::Files);
  ASSERT_EQ(saved.size(), 1);
  EXPECT_TRUE(saved[0].startsWith("Orvixel ")) << saved[0].toStdString();
  EXPECT_EQ(QImage(QDir(saveFolder_).filePath(saved[0])).size(), QSize(250, 150));
  EXPECT_TRUE(prompts_->alerts.isEmpty());

  // The remembered area again, without a selection.
  defaults().setValue(key::autoSave, false);
  // The spy is set up before the call, so a signal sent during the call itself is counted.
  QSignalSpy finished(controller_.get(), &CaptureController::commandFinished);
  controller_->capturePreviousArea();
  // wait() reacts to new signals only; if the command has already finished, waiting would run into
  // the timeout and fail.
  if (finished.isEmpty()) {
    ASSERT_TRUE(finished.wait(5000));
  }
  // No answer was queued for the second run. Had it asked for a selection, it would have been
  // cancelled and there would still be one file.
  ASSERT_EQ(captures().size(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(capture(i).size(), QSize(250, 150));
}

TEST_F(ControllerX11Test, FullscreenTakesTheScreenUnderThePointer) {
  QScreen* screen = QGuiApplication::primaryScreen();
  // Puts the pointer on the primary screen, so that with several screens the expected size is
  // known.
  QCursor::setPos(screen->geometry().center());
  runTask(controller_->captureFullscreen(std::chrono::steady_clock::now()));
  ASSERT_EQ(captures().size(), 1);
  // Screen geometry is in logical units and the file in pixels: at a ratio of 2, a 960 x 540
  // screen must give 1920 x 1080.
  EXPECT_EQ(capture(0).size(), screen->geometry().size() * screen->devicePixelRatio());
}

TEST_F(ControllerX11Test, WindowCaptureHasItsShadowUnlessAltIsHeld) {
  auto w = showShown(QColor(30, 160, 70), QRect(200, 200, 180, 120));
  const quint32 id = quint32(w->winId());
  devices_->answers.push_back(SelectionResult::window(id));
  runTask(controller_->captureWindow(std::chrono::steady_clock::now()));
  // Set between the two runs, so the first capture sees no modifier and the second sees Alt.
  devices_->held = Qt::AltModifier;
  devices_->answers.push_back(SelectionResult::window(id));
  runTask(controller_->captureWindow(std::chrono::steady_clock::now()));
  ASSERT_EQ(captures().size(), 2) << (prompts_->alerts.isEmpty()
                                          ? std::string()
                                          : prompts_->alerts[0].second.toStdString());
  // The two files come in name order, so the test looks for both sizes without assuming which file
  // is which.
  QList<QSize> sizes{capture(0).size(), capture(1).size()};
  const QSize plain(180, 120);
  // The expected size comes from running addDropShadow on a blank image of the window's size, so
  // the test holds no copy of the shadow's margins.
  const QSize shadowed = addDropShadow(QImage(plain, QImage::Format_ARGB32), 1).size();
  EXPECT_TRUE(sizes.contains(plain));
  EXPECT_TRUE(sizes.contains(shadowed));
  // If the plain size is missing, indexOf gives -1, capture returns a null image and allPixels
  // reports false.
  const QImage alone = capture(sizes.indexOf(plain));
  EXPECT_TRUE(allPixels(alone, qRgb(30, 160, 70)));
}

// The real overlay, driven by synthetic pointer events from outside the program. Each step
// waits until the overlay has taken it in, so a busy machine or a slow compositor cannot let a
// press reach the window beneath or a move go missing.
TEST_F(ControllerX11Test, DragOnTheRealOverlayStoresThatRectangle) {
  if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool missing";
  auto w = showShown(QColor(90, 20, 160), QRect(300, 250, 400, 300));
  RealOverlay real(*library_);
  CaptureController& controller = *real.controller;
  // A QPointer turns null when the overlay is destroyed, so later checks see no view instead of a
  // dangling one.
  QPointer<OverlayView> view;
  // The overlay is up once X delivers the pointer to its window over the target.
  auto overlayUnderPointer = [&] {
    // The overlay is recognised as a visible top-level window, other than the target, that covers
    // the whole target. Once found it is kept, and later calls skip the search.
    if (!view)
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top != w.get() && top->isVisible() && top->geometry().contains(w->geometry()))
          view = top->findChild<OverlayView*>();
    // Both ids are reduced to their top-level windows first, as the pointer may stand over a child
    // of the overlay. Being visible to Qt is not enough: X must also place the overlay above the
    // target, or the press would go to the window beneath.
    return view && topLevelOf(windowUnderPointer()) == topLevelOf(view->window()->winId());
  };
  // The overlay reports points in its own coordinates, so they are mapped to the screen before
  // being compared. An empty point means the overlay has not taken in such an event yet.
  auto seen = [&](const std::optional<QPointF>& p, QPoint at) {
    return view && p && view->mapToGlobal(view->toWidget(*p)).toPoint() == at;
  };
  // The point is captured by value because the returned check runs after this call has ended; the
  // rest are locals of the test and outlive the script.
  auto cursorAt = [&](QPoint at) { return [&, at] { return seen(view->cursorPoint(), at); }; };
  using Step = PointerScript::Step;
  PointerScript script;
  // The first step waits for an overlay that only the captureArea call below opens, so the steps
  // run while runTask is waiting. Its second list of moves goes one pixel away and back, which
  // makes fresh motion even if the pointer already stood at 350,300.
  script.run({
      Step{{"mousemove", "350", "300"},
           [&] {
             return overlayUnderPointer() && seen(view->cursorPoint(), {350, 300});
           },
           {"mousemove", "351", "300", "mousemove", "350", "300"},
           "the overlay under the pointer"},
      Step{{"mousedown", "1"},
           [&] {
             return seen(view->anchor(), {350, 300});
           },
           {},
           "press"},
      Step{{"mousemove", "450", "380"}, cursorAt({450, 380}), {}, "drag"},
      Step{{"mousemove", "550", "400"}, cursorAt({550, 400}), {}, "drag to the end"},
      Step{{"mouseup", "1"}, {}, {}, "release"},
  });
  // A script that gave up leaves the overlay open: Escape ends the capture.
  QTimer giveUp;
  // Without this the test would hang: runTask returns only when the capture ends, and a script
  // that failed halfway never releases the button.
  QObject::connect(&giveUp, &QTimer::timeout, [&] {
    if (script.done() && !script.failure().isEmpty()) {
      giveUp.stop();
      (void)xdotool({"key", "Escape"});
    }
  });
  giveUp.start(100);
  runTask(controller.captureArea(CaptureAction::standard, std::chrono::steady_clock::now()));
  ASSERT_TRUE(script.failure().isEmpty()) << script.failure().toStdString();
  ASSERT_EQ(captures().size(), 1);
  const QImage stored = capture(0);
  // From 350,300 to 550,400 is 200 x 100, well inside the target window, so each stored pixel must
  // have its colour.
  EXPECT_EQ(stored.size(), QSize(200, 100));
  EXPECT_TRUE(allPixels(stored, qRgb(90, 20, 160)));
  ASSERT_TRUE(loadPreviousArea());
  EXPECT_EQ(loadPreviousArea()->rect.size(), QSizeF(200, 100));
}

// Inline annotation end to end: select an area on the real overlay, draw on it, then end the
// run from the keyboard, all through the X server.
TEST_F(ControllerX11Test, InlineAnnotationOnTheRealOverlayStoresTheDrawing) {
  if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool missing";
  // The fixture turns this off, so it is switched on before the controller runs.
  defaults().setValue(key::inlineAnnotate, true);
  const QRgb paper = qRgb(240, 240, 240);
  auto w = showSolid(QColor(paper), QRect(300, 250, 400, 300));
  RealOverlay real(*library_);
  CaptureController& controller = *real.controller;
  struct Case {
    const char* name;
    const char* end;  // the keys that end the run
    bool stored;
  };
  for (const Case& c : {Case{"Return stores the flattened drawing", "Return", true},
                        Case{"Escape twice cancels", "Escape Escape", false}}) {
    SCOPED_TRACE(c.name);
    // Both cases share one library, so each compares with the number of files it started from.
    const int before = int(captures().size());
    QTimer poll;
    // Polls while runTask waits below. The script must not start before the overlay covers the
    // target, or its first press would land on the window itself.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (top != w.get() && top->isVisible() && top->geometry().contains(w->geometry())) {
          // Stopped before the script starts, so that a later tick cannot launch a second one.
          poll.stop();
          // The area 350,300 – 650,500; then an arrow and a rectangle drawn inside it, a text
          // typed and ended with Escape.
          const QString script =
              QStringLiteral(
                  "xdotool mousemove 350 300 mousedown 1; sleep 0.2; xdotool mousemove 500 400; "
                  "sleep 0.2; xdotool mousemove 650 500; sleep 0.2; xdotool mouseup 1; sleep 1; "
                  "xdotool mousemove 380 330 mousedown 1; sleep 0.2; xdotool mousemove 450 380; "
                  "sleep 0.2; xdotool mousemove 480 420; sleep 0.2; xdotool mouseup 1; sleep 0.3; "
                  "xdotool key r; sleep 0.2; xdotool mousemove 520 330 mousedown 1; sleep 0.2; "
                  "xdotool mousemove 560 380; sleep 0.2; xdotool mousemove 600 420; sleep 0.2; "
                  "xdotool mouseup 1; sleep 0.3; xdotool key t; sleep 0.2; xdotool mousemove 380 "
                  "470 click 1; sleep 0.3; xdotool type Hi; sleep 0.2; xdotool key Escape; "
                  "sleep 0.3; xdotool key %1")
                  .arg(QString::fromLatin1(c.end));
          // Started detached so that the event loop stays free to handle the events the script
          // sends. The sleeps in it give the overlay time to take in each step before the next
          // arrives.
          QProcess::startDetached("sh", {"-c", script});
          return;
        }
    });
    poll.start(20);
    runTask(controller.captureArea(CaptureAction::standard, std::chrono::steady_clock::now()));
    QTest::qWait(200);
    if (!c.stored) {
      // The second run drew the same shapes, so an unchanged count shows that cancelling discards
      // them.
      EXPECT_EQ(int(captures().size()), before);
      continue;
    }
    ASSERT_EQ(int(captures().size()), before + 1);
    // The file is found through the latest record, because the folder's name order need not put
    // the newest file last.
    const auto row = library_->store().latest();
    ASSERT_TRUE(row);
    const QImage stored(QDir(library_->captures()).filePath(row->fileName));
    // The drag from 350,300 to 650,500 selects 300 x 200.
    EXPECT_EQ(stored.size(), QSize(300, 200));
    // The default red of the tools shows in the arrow's and the rectangle's strokes; the rest
    // is the window's own colour, with no dimming or frame of the overlay.
    int red = 0, paperPixels = 0;
    for (int y = 0; y < stored.height(); ++y)
      for (int x = 0; x < stored.width(); ++x) {
        const QColor p = stored.pixelColor(x, y);
        // Thresholds instead of one exact red let softened stroke edges count as well.
        if (p.red() > 200 && p.green() < 120 && p.blue() < 120) ++red;
        if ((stored.pixel(x, y) & 0xffffff) == (paper & 0xffffff)) ++paperPixels;
      }
    EXPECT_GT(red, 300) << "arrow and rectangle drawn";
    // The rectangle's left side runs at x 170 of the area, after the tool key chose it.
    bool side = false;
    // The rectangle began at screen x 520, and 520 - 350 = 170; the range allows five pixels
    // either way. Row 75 is screen y 375, between its top at 330 and its bottom at 420. The arrow
    // ended at x 130 of the area, so it cannot account for red here.
    for (int x = 165; x <= 175; ++x) {
      const QColor p = stored.pixelColor(x, 75);
      side = side || (p.red() > 200 && p.green() < 120);
    }
    EXPECT_TRUE(side) << "the key R reached the canvas";
    // At least 48,000 of the 60,000 pixels must be untouched; dimming left in the image would
    // change them all.
    EXPECT_GT(paperPixels, stored.width() * stored.height() * 8 / 10);
    // A point near the top right corner, away from the shapes, where a leftover selection frame
    // would show.
    EXPECT_EQ(stored.pixel(stored.width() - 2, 1) & 0xffffff, paper & 0xffffff)
        << "no overlay pixels";
  }
}

TEST_F(ControllerX11Test, DragOverScreenTextCopiesIt) {
  const QStringList text{QStringLiteral("Release notes for version 2.4"),
                         QStringLiteral("See https://example.com/notes for details")};
  // The combinations vary typeface, size and light or dark rendering, so recognition is not tied
  // to one look.
  for (const auto& [family, dark, px] :
       {std::tuple{"DejaVu Sans", false, 12}, std::tuple{"DejaVu Sans Mono", true, 11},
        std::tuple{"DejaVu Sans", true, 14}, std::tuple{"DejaVu Sans Mono", false, 10}}) {
    SCOPED_TRACE(QStringLiteral("%1 %2 px %3").arg(family).arg(px).arg(dark).toStdString());
    // Lives for one round only, so the next text can appear in the same place without this window
    // in the way.
    const auto window =
        showImage(renderText(text, {QString::fromLatin1(family), px, dark}), QPoint(120, 140));
    devices_->answers.push_back(areaOf(*window));
    runTask(controller_->captureText(false, std::chrono::steady_clock::now()));
    const QString copied = QGuiApplication::clipboard()->text();
    // A small error rate is accepted, as recognition may misread a character or two.
    EXPECT_LT(characterErrorRate(text.join(u'\n'), copied), 0.05) << copied.toStdString();
  }
}

TEST_F(ControllerX11Test, ScreenshotOfTextGetsItsSearchText) {
  const QStringList text{QStringLiteral("Quarterly budget overview")};
  const auto window =
      showImage(renderText(text, {QStringLiteral("DejaVu Sans"), 13, false}), QPoint(200, 200));
  devices_->answers.push_back(areaOf(*window));
  runTask(controller_->captureArea(CaptureAction::standard, std::chrono::steady_clock::now()));
  // The search text is added by background work that may outlast the capture, so the record is
  // read only after this wait.
  TextCapture::waitUntilIndexed();
  const auto row = library_->store().latest();
  ASSERT_TRUE(row);
  ASSERT_TRUE(row->ocrText);
  EXPECT_LT(characterErrorRate(text.join(u'\n'), *row->ocrText), 0.05)
      << row->ocrText->toStdString();
}

// A window that scrolls a tall page between a fixed header and footer, as lists and documents do.
struct ScrollingWindow {
  std::unique_ptr<QWidget> window;
  QScrollArea* scroll = nullptr;
  QImage page;
  // In the 420 pixel high window used below, header and footer leave 420 - 30 - 24 = 366 rows of
  // page visible at a time.
  static constexpr int kHeader = 30;
  static constexpr int kFooter = 24;

  ScrollingWindow(QRect geometry, int pageHeight) {
    page = QImage(geometry.width(), pageHeight, QImage::Format_RGB32);
    // The fixed seed paints the same page on each run.
    QRandomGenerator random(5);
    QPainter p(&page);
    // Blocks of random colour, 20 wide and 6 high, make the bands differ from one another, so
    // overlapping views can be matched at one offset. A plain page would look the same at many.
    for (int y = 0; y < pageHeight; y += 6)
      for (int x = 0; x < page.width(); x += 20)
        p.fillRect(x, y, 20, 6, QColor::fromRgb(random.bounded(256), random.bounded(256), 90));
    p.end();
    window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto bar = [&](QColor color, int height) {
      auto* w = new QWidget;
      w->setFixedHeight(height);
      paintSolid(w, color);
      layout->addWidget(w);
    };
    bar(QColor(40, 40, 160), kHeader);
    scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // A visible scroll bar would cover part of the page and change from one view to the next.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* label = new QLabel;
    label->setPixmap(QPixmap::fromImage(page));
    label->setContentsMargins(0, 0, 0, 0);
    // The scroll area takes over the label and sizes it from its size hint, so the pixmap has to
    // be set before this.
    scroll->setWidget(label);
    layout->addWidget(scroll);
    bar(QColor(160, 40, 40), kFooter);
    window->setGeometry(geometry);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::qWait(300);
  }
};

TEST_F(ControllerX11Test, AutoScrollingCaptureOfAScrollingWindowGivesTheWholePage) {
  ScrollingWindow content(QRect(200, 100, 400, 420), 1400);
  FakeRecordingPanels panels;
  // Collects the titles of messages shown during the run; the test expects none.
  std::vector<QString> toasts;
  ScrollingCapture run(
      *devices_, panels, syntheticPointer(),
      [&](const QString& title, const QString&, double) { toasts.push_back(title); });
  bool asked = false;
  QTimer driver;
  // Stands in for the user while runTask waits. A tick that comes before the run has published its
  // model does nothing.
  QObject::connect(&driver, &QTimer::timeout, [&] {
    HUDModel* m = ScrollingCapture::current();
    if (!m) return;
    m->setStarted(true);
    // Automatic scrolling starts once, and only after the height shows that a first piece of the
    // picture exists.
    if (!asked && m->height() > 0) {
      asked = true;
      run.startAutoScroll(*m);
    }
  });
  driver.start(50);
  const SelectionResult pick = areaOf(*content.window);
  // Points into pick, which therefore has to stay alive as long as area is used.
  const SelectionResult::Area* area = pick.asArea();
  const std::optional<CaptureScreen> screen = devices_->screenForDisplay(area->displayID);
  ASSERT_TRUE(screen);
  const auto image = runTask(
      run.run(*screen, area->globalRect, displayLocalRect(area->globalRect, area->screenFrame)));
  ASSERT_TRUE(image);
  EXPECT_TRUE(toasts.empty());
  // Header and footer count once each, although they are visible in every view: 30 + 1400 + 24 =
  // 1454, give or take 3 rows for the joins.
  const int expected = ScrollingWindow::kHeader + content.page.height() + ScrollingWindow::kFooter;
  EXPECT_NEAR(image->height(), expected, 3);
  EXPECT_EQ(image->width(), 400);
  // The page's rows stand in the result where they belong: a band from its middle and its end.
  for (int row : {700, content.page.height() - 10}) {
    SCOPED_TRACE(row);
    // Page row 700 should be at 730 in the result and row 1390 at 1420, as the header comes first.
    // A repeated or lost strip would shift the rows after it.
    const int y = ScrollingWindow::kHeader + row;
    int same = 0;
    for (int x = 0; x < 400; x += 10)
      if ((image->pixel(x, y) & 0xffffff) == (content.page.pixel(x, row) & 0xffffff)) ++same;
    // Forty columns are sampled, ten pixels apart, and two of them may differ.
    EXPECT_GE(same, 38);
  }
  // The row just above the bottom edge must have the footer's colour, so the footer closes the
  // picture.
  EXPECT_EQ((image->pixel(5, image->height() - 2) & 0xffffff), qRgb(160, 40, 40) & 0xffffff);
}

}  // namespace
}  // namespace orvixel::test
