#include "Orvixel/capture/DesktopCover.h"
#include "Orvixel/capture/DesktopCoverWindow.h"
#include "Orvixel/capture/OwnWindows.h"
#include "Orvixel/core/Prefs.h"
#include "platform/core/Tasks.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/screen/DesktopPicture.h"
#include "platform/screen/FakeScreenSource.h"
#include "tests/capture/AwaitTask.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>

#include <chrono>

namespace orvixel {
namespace {

using namespace std::chrono;

class DesktopCoverTest : public testing::Test {
 protected:
  void SetUp() override {
    previousDefaults = setDefaults(std::make_unique<MemoryDefaults>());
    registerDefaults();
    previousSource = setScreenSource(std::make_unique<FakeScreenSource>());
    previousPictures = setDesktopPictures(std::make_unique<FakeDesktopPictures>());
  }
  void TearDown() override {
    while (cover.count() > 0) cover.hide();
    setDefaults(std::move(previousDefaults));
    setScreenSource(std::move(previousSource));
    setDesktopPictures(std::move(previousPictures));
  }

  DesktopCover& cover = DesktopCover::instance();
  std::unique_ptr<Defaults> previousDefaults;
  std::unique_ptr<ScreenSource> previousSource;
  std::unique_ptr<DesktopPictureSource> previousPictures;
};

TEST_F(DesktopCoverTest, SettingOffCountsButShowsNothing) {
  cover.show(false);
  EXPECT_EQ(cover.count(), 1);
  EXPECT_FALSE(cover.isUp());
  EXPECT_TRUE(cover.wait().isReady());
  cover.hide();
  EXPECT_EQ(cover.count(), 0);
  cover.hide();  // a hide at zero stays at zero
  EXPECT_EQ(cover.count(), 0);
}

TEST_F(DesktopCoverTest, OneClickThroughWindowPerScreenAtTheCoverLevel) {
  defaults().setValue(key::hideDesktopIcons, true);
  defaults().setValue(key::wallpaperMode, "color");
  cover.show(false);
  const auto windows = cover.windows();
  ASSERT_EQ(windows.size(), QGuiApplication::screens().size());
  for (auto* w : windows) {
    EXPECT_EQ(w->level(), PanelLevel::DesktopCover);
    EXPECT_TRUE(w->isClickThrough());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->geometry(), w->screen()->geometry());
    EXPECT_EQ(w->background().rgb(), QColor(0xD6, 0xDE, 0xE6).rgb());
  }
  // The engine keeps cover windows in captures although they are not at the normal level.
  const auto kept = keptWindows(currentOwnWindows());
  for (auto* w : windows) EXPECT_TRUE(kept.contains(uint32_t(w->winId())));
  cover.hide();
  EXPECT_FALSE(cover.isUp());
}

TEST_F(DesktopCoverTest, NestingKeepsTheCoverForTheLastUser) {
  cover.show(true);   // the toggle shortcut
  cover.show(false);  // a capture while it is up
  EXPECT_EQ(cover.count(), 2);
  cover.hide();
  EXPECT_TRUE(cover.isUp());
  cover.hide();
  EXPECT_FALSE(cover.isUp());
}

TEST_F(DesktopCoverTest, ToggleDuringACaptureThatShowedNothingPutsTheCoverUp) {
  cover.show(false);  // the setting is off: nothing shown
  cover.show(true);   // the user's toggle must still show it
  EXPECT_TRUE(cover.isUp());
  cover.hide();  // the capture ends
  EXPECT_TRUE(cover.isUp());
  cover.hide();  // the toggle again
  EXPECT_FALSE(cover.isUp());
  EXPECT_EQ(cover.count(), 0);
}

TEST_F(DesktopCoverTest, WaitSettlesEightyMillisecondsAfterShowing) {
  cover.show(true);
  const auto shown = steady_clock::now();
  test::await(cover.wait());
  EXPECT_GE(steady_clock::now() - shown, milliseconds(79));
  EXPECT_TRUE(cover.wait().isReady());  // long enough up: no second wait
}

TEST_F(DesktopCoverTest, FollowsTheWorkspaceOnlyForTheDesktopPicture) {
  auto* pictures = new FakeDesktopPictures;
  setDesktopPictures(std::unique_ptr<DesktopPictureSource>(pictures));
  pictures->fallback.fillColor = QColor(Qt::red);
  cover.show(true);
  ASSERT_TRUE(cover.isUp());
  test::await(cover.wait());  // the picture is looked up in background work
  auto* window = cover.windows().first();
  EXPECT_EQ(window->background(), QColor(Qt::red));
  auto& source = static_cast<FakeScreenSource&>(screenSource());

  pictures->fallback.fillColor = QColor(Qt::green);
  defaults().setValue(key::wallpaperKeepOnSpaces, true);
  source.emitCurrentDesktopChanged();
  test::await(cover.wait());
  EXPECT_EQ(window->background(), QColor(Qt::red));
  defaults().setValue(key::wallpaperKeepOnSpaces, false);
  source.emitCurrentDesktopChanged();
  test::await(cover.wait());
  EXPECT_EQ(window->background(), QColor(Qt::green));
}

TEST_F(DesktopCoverTest, PicturesLookedUpInTheBackgroundShowOnlyWhileTheCoverIsWanted) {
  auto* pictures = new FakeDesktopPictures;
  setDesktopPictures(std::unique_ptr<DesktopPictureSource>(pictures));
  pictures->fallback.fillColor = QColor(Qt::blue);
  cover.show(true);
  ASSERT_TRUE(cover.isUp());
  // A window goes on screen with its picture, never before it.
  for (auto* w : cover.windows()) EXPECT_TRUE(!w->isVisible() || w->background() == Qt::blue);
  test::await(cover.wait());
  for (auto* w : cover.windows()) {
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->background(), QColor(Qt::blue));
  }

  // Taken down while a look-up runs: the wait ends and nothing comes up afterwards.
  cover.hide();
  cover.show(true);
  auto waiting = cover.wait();
  cover.hide();
  test::await(std::move(waiting));
  threadPool(Priority::UserInitiated).waitForDone();  // the dropped look-up ends
  QCoreApplication::processEvents();                  // and resumes
  EXPECT_FALSE(cover.isUp());
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->isVisible() && qobject_cast<DesktopCoverWindow*>(w));
}

}  // namespace
}  // namespace orvixel
