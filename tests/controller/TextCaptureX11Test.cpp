/*
 * Grabs real windows from an X11 desktop and reads them with the real recogniser, through a full
 * CaptureController. Just the drag, the prompts and the settings store are replaced: a test shows
 * rendered text in a window, queues that window's rectangle as the selection, then runs a capture.
 * Results are compared by character error rate, since recognition need not be exact.
 */
#include "tests/controller/ControllerFakes.h"

#include "Orvixel/capture/CaptureController.h"
#include "Orvixel/capture/CaptureEngine.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/library/Library.h"
#include "platform/core/Tasks.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/screen/XcbScreenSource.h"
#include "tests/support/RenderedText.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace orvixel::test {
namespace {

// The real desktop and recogniser, with the user's drag scripted.
class ScriptedDragDevices : public SystemCaptureDevices {
 public:
  using SystemCaptureDevices::SystemCaptureDevices;
  // Used from the front, one per select() call; when it is empty the selection counts as
  // cancelled.
  std::deque<SelectionResult> answers;
  bool overlayBusy() const override { return false; }
  QCoro::Task<SelectionResult> select(SelectionMode, StartInstant,
                                      std::optional<SelectionRecordingPick>, FrozenStills,
                                      bool) override {
    // Completes without suspending and ignores its arguments, so no overlay opens over the text.
    SelectionResult next = answers.empty() ? SelectionResult::cancelled() : answers.front();
    if (!answers.empty()) answers.pop_front();
    co_return next;
  }
};

// A borderless window showing `image` at one pixel per pixel.
std::unique_ptr<QLabel> showImage(const QImage& image, QPoint at) {
  auto w = std::make_unique<QLabel>(nullptr, Qt::FramelessWindowHint);
  w->setPixmap(QPixmap::fromImage(image));
  w->setContentsMargins(0, 0, 0, 0);
  w->setGeometry(QRect(at, image.size()));
  w->show();
  // Exposure does not promise that the pixels are on screen yet, hence the extra 300 ms before a
  // grab. EXPECT is used because ASSERT cannot return from a function with a result.
  EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  QTest::qWait(300);
  return w;
}

class TextCaptureX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // Replaced before the library and controller are built, so they see these settings and not the
    // user's.
    previousDefaults_ = setDefaults(std::make_unique<MemoryDefaults>());
    registerDefaults();
    defaults().setValue(key::captureSound, false);
    defaults().setValue(key::quickAccessAfterShot, false);
    ASSERT_TRUE(dir_.isValid());
    library_ = std::make_unique<Library>(dir_.filePath("Library"), true);
    auto devices = std::make_unique<ScriptedDragDevices>(engine_);
    // The controller ends up owning the devices; this pointer is for queueing answers and is good
    // until controller_ is reset.
    devices_ = devices.get();
    CaptureController::Parts parts;
    parts.devices = std::move(devices);
    parts.prompts = std::make_unique<FakeCapturePrompts>();
    controller_ = std::make_unique<CaptureController>(*library_, std::move(parts));
  }
  void TearDown() override {
    // Pool work may still use the library, so it ends first; the controller then goes before the
    // library it refers to.
    threadPool(Priority::Utility).waitForDone();
    controller_.reset();
    library_.reset();
    setDefaults(std::move(previousDefaults_));
  }
  SelectionResult areaOf(const QWidget& w) const {
    // Assumes that the window lies on the primary screen, whose id and frame go into the answer.
    // fromQt() converts the window's global rectangle to the coordinates the capture code uses.
    QScreen* screen = QGuiApplication::primaryScreen();
    return SelectionResult::area(displayIDOfScreen(screen), frameOfScreen(screen),
                                 fromQt(QRectF(QRect(w.mapToGlobal(QPoint(0, 0)), w.size()))));
  }

  // Declared before engine_, which is constructed from it.
  XcbScreenSource source_;
  CaptureEngine engine_{source_, currentOwnWindows};
  std::unique_ptr<Defaults> previousDefaults_;
  QTemporaryDir dir_;
  std::unique_ptr<Library> library_;
  std::unique_ptr<CaptureController> controller_;
  ScriptedDragDevices* devices_ = nullptr;
};

TEST_F(TextCaptureX11Test, DragOverScreenTextCopiesIt) {
  const QStringList text{QStringLiteral("Release notes for version 2.4"),
                         QStringLiteral("See https://example.com/notes for details")};
  for (const auto& [family, dark, px] :
       {std::tuple{"DejaVu Sans", false, 12}, std::tuple{"DejaVu Sans Mono", true, 11},
        std::tuple{"DejaVu Sans", true, 14}, std::tuple{"DejaVu Sans Mono", false, 10}}) {
    SCOPED_TRACE(QStringLiteral("%1 %2 px %3").arg(family).arg(px).arg(dark).toStdString());
    // Lives for one round, so the window is gone before the next font is shown in the same place.
    const auto window =
        showImage(renderText(text, {QString::fromLatin1(family), px, dark}), QPoint(120, 140));
    devices_->answers.push_back(areaOf(*window));
    runTask(controller_->captureText(false, std::chrono::steady_clock::now()));
    const QString copied = QGuiApplication::clipboard()->text();
    // The two lines joined are 71 characters, so three wrong ones (4.2%) pass and four (5.6%)
    // fail.
    EXPECT_LT(characterErrorRate(text.join(u'\n'), copied), 0.05) << copied.toStdString();
  }
}

TEST_F(TextCaptureX11Test, ScreenshotOfTextGetsItsSearchText) {
  const QStringList text{QStringLiteral("Quarterly budget overview")};
  const auto window =
      showImage(renderText(text, {QStringLiteral("DejaVu Sans"), 13, false}), QPoint(200, 200));
  devices_->answers.push_back(areaOf(*window));
  runTask(controller_->captureArea(CaptureAction::standard, std::chrono::steady_clock::now()));
  // The search text is written by background work after the capture returns; reading the row
  // sooner could find none.
  threadPool(Priority::Utility).waitForDone();
  const auto row = library_->store().latest();
  ASSERT_TRUE(row);
  ASSERT_TRUE(row->ocrText);
  // With 25 characters, one wrong (4%) passes and two (8%) fail.
  EXPECT_LT(characterErrorRate(text.join(u'\n'), *row->ocrText), 0.05)
      << row->ocrText->toStdString();
}

}  // namespace
}  // namespace orvixel::test
