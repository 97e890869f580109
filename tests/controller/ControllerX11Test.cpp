#include "tests/controller/ControllerFakes.h"

#include "Orvixel/capture/CaptureController.h"
#include "Orvixel/capture/CaptureEngine.h"
#include "Orvixel/capture/PreviousArea.h"
#include "Orvixel/core/DropShadow.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/library/Library.h"
#include "Orvixel/libraryui/QuickAccessController.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/screen/XcbScreenSource.h"
#include "tests/support/RunTask.h"
#include "tests/support/XTestWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace orvixel::test {
namespace {

// The real desktop, with the user's pick and held keys scripted.
class ScriptedPickDevices : public SystemCaptureDevices {
 public:
  using SystemCaptureDevices::SystemCaptureDevices;
  std::deque<SelectionResult> answers;
  Qt::KeyboardModifiers held;

  bool overlayBusy() const override { return false; }
  QCoro::Task<SelectionResult> select(SelectionMode, StartInstant,
                                      std::optional<SelectionRecordingPick>, FrozenStills,
                                      bool) override {
    SelectionResult next = answers.empty() ? SelectionResult::cancelled() : answers.front();
    if (!answers.empty()) answers.pop_front();
    co_return next;
  }
  Qt::KeyboardModifiers modifiers() const override { return held; }
};

bool allPixels(const QImage& image, QRgb rgb) {
  if (image.isNull()) return false;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xffffff) != (rgb & 0xffffff)) return false;
  return true;
}

class ControllerX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDefaults_ = setDefaults(std::make_unique<MemoryDefaults>());
    registerDefaults();
    defaults().setValue(key::captureSound, false);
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
    controller_.reset();
    library_.reset();
    setDefaults(std::move(previousDefaults_));
  }

  QStringList captures() const { return QDir(library_->captures()).entryList(QDir::Files); }
  QImage capture(int i) const {
    return QImage(QDir(library_->captures()).filePath(captures().value(i)));
  }
  // The widget's area as the overlay would answer it on the primary display.
  SelectionResult areaOf(const QWidget& w, QMargins inset = {}) const {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect qt = QRect(w.mapToGlobal(QPoint(0, 0)), w.size()) - inset;
    return SelectionResult::area(displayIDOfScreen(screen), frameOfScreen(screen),
                                 fromQt(QRectF(qt)));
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
  auto w = showSolid(QColor(200, 40, 90), QRect(150, 130, 300, 200));
  devices_->answers.push_back(areaOf(*w, QMargins(20, 10, 30, 40)));
  runTask(controller_->captureArea(CaptureAction::standard, std::chrono::steady_clock::now()));

  ASSERT_EQ(captures().size(), 1);
  const QImage stored = capture(0);
  EXPECT_EQ(stored.size(), QSize(250, 150));
  EXPECT_TRUE(allPixels(stored, qRgb(200, 40, 90)));
  EXPECT_EQ(QDir(library_->thumbs()).entryList(QDir::Files).size(), 1);
  ASSERT_TRUE(library_->store().latest());
  EXPECT_EQ(controller_->quickAccess().model().items().size(), 1);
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
  QSignalSpy finished(controller_.get(), &CaptureController::commandFinished);
  controller_->capturePreviousArea();
  if (finished.isEmpty()) {
    ASSERT_TRUE(finished.wait(5000));
  }
  ASSERT_EQ(captures().size(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(capture(i).size(), QSize(250, 150));
}

TEST_F(ControllerX11Test, FullscreenTakesTheScreenUnderThePointer) {
  QScreen* screen = QGuiApplication::primaryScreen();
  QCursor::setPos(screen->geometry().center());
  runTask(controller_->captureFullscreen(std::chrono::steady_clock::now()));
  ASSERT_EQ(captures().size(), 1);
  EXPECT_EQ(capture(0).size(), screen->geometry().size() * screen->devicePixelRatio());
}

TEST_F(ControllerX11Test, WindowCaptureHasItsShadowUnlessAltIsHeld) {
  auto w = showSolid(QColor(30, 160, 70), QRect(200, 200, 180, 120));
  const quint32 id = quint32(w->winId());
  devices_->answers.push_back(SelectionResult::window(id));
  runTask(controller_->captureWindow(std::chrono::steady_clock::now()));
  devices_->held = Qt::AltModifier;
  devices_->answers.push_back(SelectionResult::window(id));
  runTask(controller_->captureWindow(std::chrono::steady_clock::now()));
  ASSERT_EQ(captures().size(), 2) << (prompts_->alerts.isEmpty()
                                          ? std::string()
                                          : prompts_->alerts[0].second.toStdString());
  QList<QSize> sizes{capture(0).size(), capture(1).size()};
  const QSize plain(180, 120);
  const QSize shadowed = addDropShadow(QImage(plain, QImage::Format_ARGB32), 1).size();
  EXPECT_TRUE(sizes.contains(plain));
  EXPECT_TRUE(sizes.contains(shadowed));
  const QImage alone = capture(sizes.indexOf(plain));
  EXPECT_TRUE(allPixels(alone, qRgb(30, 160, 70)));
}

// The real overlay, driven by synthetic pointer events from outside the program.
TEST_F(ControllerX11Test, DragOnTheRealOverlayStoresThatRectangle) {
  if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "xdotool missing";
  auto w = showSolid(QColor(90, 20, 160), QRect(300, 250, 400, 300));
  XcbScreenSource source;
  CaptureEngine engine(source, currentOwnWindows);
  CaptureController::Parts parts;
  parts.devices = std::make_unique<SystemCaptureDevices>(engine);
  parts.prompts = std::make_unique<FakeCapturePrompts>();
  CaptureController controller(*library_, std::move(parts));
  // The drag starts once the overlay covers the window, while the capture waits for it.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top != w.get() && top->isVisible() && top->geometry().contains(w->geometry())) {
        poll.stop();
        QProcess::startDetached("sh", {"-c",
                                       "xdotool mousemove 350 300 mousedown 1; sleep 0.2; "
                                       "xdotool mousemove 450 380; sleep 0.2; xdotool mousemove "
                                       "550 400; sleep 0.2; xdotool mouseup 1"});
        return;
      }
  });
  poll.start(20);
  runTask(controller.captureArea(CaptureAction::standard, std::chrono::steady_clock::now()));
  ASSERT_EQ(captures().size(), 1);
  const QImage stored = capture(0);
  EXPECT_EQ(stored.size(), QSize(200, 100));
  EXPECT_TRUE(allPixels(stored, qRgb(90, 20, 160)));
  ASSERT_TRUE(loadPreviousArea());
  EXPECT_EQ(loadPreviousArea()->rect.size(), QSizeF(200, 100));
}

}  // namespace
}  // namespace orvixel::test
