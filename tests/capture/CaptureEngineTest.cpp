/*
 * Checks how the capture engine turns a request for a display, a window or a frame into grabs,
 * using a fake screen source that records each call. The engine asks the source for a list of
 * displays and windows, keeps it as a cache, and combines it with the program's own window list to
 * decide what to leave out of a grab. Refreshing that cache also takes the wallpaper snapshots,
 * which are shared by the whole process. The tests set the fake's content first, run the engine's
 * task to its end, then compare call counts, regions and window lists.
 */
#include "Orvixel/capture/CaptureEngine.h"
#include "Orvixel/capture/Wallpaper.h"
#include "Orvixel/core/Prefs.h"
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/screen/DesktopPicture.h"
#include "platform/screen/FakeScreenSource.h"
#include "tests/capture/AwaitTask.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <unistd.h>

namespace orvixel {
namespace {

using test::await;

// The two own ids are paired with getpid() in the content lists, kOther with a foreign pid. The
// engine tells the program's windows from others by that pid and by the own window list.
constexpr uint32_t kOwnNormal = 100;
constexpr uint32_t kOwnPanel = 200;
constexpr uint32_t kOther = 300;

// The id comes from the real primary screen, but the frame is made up: its origin is 0,0 and its
// size is in pixels, so a scale of 2.0 doubles the screen's width and height.
DisplayInfo firstDisplay(double scale = 1.0) {
  QScreen* screen = QGuiApplication::primaryScreen();
  return {displayIDOfScreen(screen), screen->name(),
          QRect(QPoint(0, 0), screen->geometry().size() * scale), scale};
}

WindowEntry window(uint32_t id, int32_t pid, int layer = windowlayer::kNormal) {
  return {id, id, QRect(10, 10, 200, 100), layer, pid, 1.0};
}

// Applications are derived from the windows: each positive pid is listed once. The program itself
// is therefore listed only when a window with getpid() is passed in, which some tests leave out on
// purpose.
ShareableContent contentWith(QList<WindowEntry> windows, double scale = 1.0) {
  ShareableContent c;
  c.displays = {firstDisplay(scale)};
  c.windows = windows;
  for (const auto& w : windows)
    if (w.pid > 0 && !c.applications.contains(w.pid)) c.applications.push_back(w.pid);
  return c;
}

// Other exception types pass through to the test. When nothing is thrown, the recorded failure
// still fails the test, even where the returned permissionMissing happens to be the expected kind.
CaptureError::Kind kindOf(std::function<void()> fn) {
  try {
    fn();
  } catch (const CaptureError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "no CaptureError";
  return CaptureError::Kind::permissionMissing;
}

class CaptureEngineTest : public testing::Test {
 protected:
  void SetUp() override {
    previousDefaults = setDefaults(std::make_unique<MemoryDefaults>());
    registerDefaults();
    previousPictures = setDesktopPictures(std::make_unique<FakeDesktopPictures>());
    // Snapshots and clock are static, so without this reset a picture from an earlier test could
    // pass for a fresh one and suppress a grab.
    Wallpaper::snapshots().clear();
    Wallpaper::setClock({});
    source.setContent(contentWith({window(kOther, 4242)}));
  }
  void TearDown() override {
    setDefaults(std::move(previousDefaults));
    setDesktopPictures(std::move(previousPictures));
    Wallpaper::snapshots().clear();
  }

  // Display 0 stands for the first display, and no rect means the whole of it.
  QImage capture(std::optional<QRectF> rect = std::nullopt, uint32_t display = 0) {
    return await(
        engine.captureDisplay(display ? display : firstDisplay().id, rect, std::nullopt, false));
  }

  FakeScreenSource source;
  QList<OwnWindow> own;
  // The callback reads own anew at each call, so a test can change the list between two captures.
  // The engine refers to source and own, which are declared before it and so outlive it.
  CaptureEngine engine{source, [this] { return own; }};
  std::unique_ptr<Defaults> previousDefaults;
  std::unique_ptr<DesktopPictureSource> previousPictures;
};

TEST_F(CaptureEngineTest, FirstCaptureFetchesOnceThenOnlyGrabs) {
  const QImage part = capture(QRectF(10, 20, 100, 50));
  EXPECT_EQ(part.size(), QSize(100, 50));
  const QImage whole = capture();
  EXPECT_EQ(whole.size(), firstDisplay().frame.size());
  capture();
  // Three captures, one fetch: the second and third work from the cached list.
  EXPECT_EQ(source.contentCalls(), 1);
  ASSERT_EQ(source.displayGrabs().size(), 3);
  EXPECT_EQ(source.displayGrabs()[0].region, QRect(10, 20, 100, 50));
  EXPECT_EQ(source.displayGrabs()[1].region, QRect(QPoint(0, 0), firstDisplay().frame.size()));
  ASSERT_TRUE(engine.content());
}

TEST_F(CaptureEngineTest, RegionIsSizedInPixelsAtTheDisplayScale) {
  source.setContent(contentWith({window(kOther, 4242)}, 2.0));
  const QImage image = capture(QRectF(5, 7, 10.25, 20));
  EXPECT_EQ(image.size(), QSize(21, 40));  // 20.5 rounds away from zero
  // At scale 2.0 the origin is scaled along with the size: 5,7 becomes 10,14.
  EXPECT_EQ(source.displayGrabs().last().region, QRect(10, 14, 21, 40));
  const QImage whole = capture();
  // The frame is already in pixels, so a capture without a rect is not scaled a second time.
  EXPECT_EQ(whole.size(), firstDisplay(2.0).frame.size());
}

// The first capture fills the cache with one fetch. Display 999 is missing from it, so the engine
// fetches once more in case it was just connected, and gives up when it is still missing.
TEST_F(CaptureEngineTest, UnknownDisplayRefreshesOnceThenFails) {
  capture();
  CaptureError::Kind kind = kindOf([&] { capture(QRectF(0, 0, 10, 10), 999); });
  EXPECT_EQ(kind, CaptureError::Kind::displayNotFound);
  EXPECT_EQ(source.contentCalls(), 2);
  EXPECT_EQ(CaptureError(kind).description(), "That display isn't connected anymore.");
}

// Without availability no fetch is tried. A fetch that is tried and fails is reported as the same
// kind, and leaves the cache empty.
TEST_F(CaptureEngineTest, PermissionAndFetchFailures) {
  source.setAvailable(false);
  EXPECT_EQ(kindOf([&] { capture(); }), CaptureError::Kind::permissionMissing);
  EXPECT_EQ(source.contentCalls(), 0);
  source.setAvailable(true);
  source.setContentFails(true);
  EXPECT_EQ(kindOf([&] { capture(); }), CaptureError::Kind::permissionMissing);
  EXPECT_FALSE(engine.content());

  // With a warm cache no permission check is made and the grab's own error comes through.
  source.setContentFails(false);
  capture();
  source.setAvailable(false);
  source.setGrabFails(true);
  EXPECT_THROW(capture(), ScreenError);
}

// A still may take panels off the screen for its grab; they come back unless the program hid
// them meanwhile. It is told of windows hidden a moment ago. A frame of a series never takes any
// off.
TEST_F(CaptureEngineTest, StillsPutBackWhatTheyTookOffAndFramesTakeNothingOff) {
  constexpr uint32_t kSecondPanel = 201, kClosedPanel = 202;
  source.setContent(
      contentWith({window(kOwnPanel, getpid(), windowlayer::kAbove),
                   window(kSecondPanel, getpid(), windowlayer::kAbove), window(kOther, 4242)}));
  source.setTakesOff({kOwnPanel, kSecondPanel});
  int asked = 0;  // the second question comes after the grab: the second panel is hidden by then
  // Own engine for this test, since the fixture's callback cannot change its answer in the middle
  // of a capture. The first answer lists both panels as visible; from the second on, kSecondPanel
  // is hidden and flagged as just hidden.
  CaptureEngine hiding(source, [&] {
    const bool hidden = ++asked > 1;
    return QList<OwnWindow>{{kOwnPanel, true, 25, false},
                            {kSecondPanel, !hidden, 25, false, hidden},
                            {kClosedPanel, false, 25, false, true}};
  });
  await(hiding.captureDisplay(firstDisplay().id, std::nullopt, std::nullopt, false));
  EXPECT_EQ(source.stillGrabs(), 1);
  // The left-out list comes from the answer before the grab, so it holds both panels. Putting back
  // goes by the answer after it, so just kOwnPanel returns.
  EXPECT_EQ(source.displayGrabs().last().leftOut, (QList<uint32_t>{kOwnPanel, kSecondPanel}));
  EXPECT_EQ(source.displayGrabs().last().justHidden, QList<uint32_t>{kClosedPanel});
  EXPECT_EQ(source.putBackWindows(), QList<uint32_t>{kOwnPanel});

  // The still count stays at 1 and the put-back list does not grow, although kOwnPanel is again
  // left out of the picture. kSecondPanel is no longer visible, so it is not named.
  const QImage frame = await(hiding.captureFrame(firstDisplay().id, QRectF(0, 0, 40, 30), false));
  EXPECT_EQ(frame.size(), QSize(40, 30));
  EXPECT_EQ(source.stillGrabs(), 1);
  EXPECT_EQ(source.displayGrabs().size(), 2);
  EXPECT_EQ(source.displayGrabs().last().leftOut, QList<uint32_t>{kOwnPanel});
  EXPECT_EQ(source.putBackWindows(), QList<uint32_t>{kOwnPanel});
}

TEST_F(CaptureEngineTest, RaisedOwnPanelsAreLeftOutAndNormalWindowsKept) {
  // Level 0 is kept and level 25 is left out. Window 555 is not visible, so it is neither left out
  // nor a reason to refresh, even though the content does not list it.
  own = {{kOwnNormal, true, 0, false}, {kOwnPanel, true, 25, false}, {555, false, 25, false}};
  source.setContent(contentWith({window(kOwnPanel, getpid(), windowlayer::kAbove),
                                 window(kOwnNormal, getpid()), window(kOther, 4242)}));
  capture();
  EXPECT_EQ(source.displayGrabs().last().leftOut, QList<uint32_t>{kOwnPanel});
  EXPECT_EQ(source.contentCalls(), 1);
  EXPECT_EQ(engine.keptOwnWindows(), QSet<uint32_t>{kOwnNormal});
}

TEST_F(CaptureEngineTest, UnknownKeptWindowMakesTheCaptureRefreshFirst) {
  capture();  // cache without our windows
  own = {{kOwnNormal, true, 0, false}, {kOwnPanel, true, 25, false}};
  // The new list has the normal window but not the panel. The panel is left out all the same, by
  // its id from the own list, and its absence causes no third fetch.
  source.setContent(contentWith({window(kOwnNormal, getpid()), window(kOther, 4242)}));
  capture();
  EXPECT_EQ(source.contentCalls(), 2);
  EXPECT_EQ(source.displayGrabs().last().leftOut, QList<uint32_t>{kOwnPanel});
}

// No window here carries getpid(), so the program is not among the applications. The empty cache
// costs the first fetch and the missing program the second; after that the capture goes ahead with
// nothing left out.
TEST_F(CaptureEngineTest, OwnApplicationMissingAfterRefreshExcludesNothing) {
  own = {{kOwnPanel, true, 25, false}};
  capture();
  EXPECT_EQ(source.contentCalls(), 2);  // the cached list lacked us: one refresh, no more
  EXPECT_TRUE(source.displayGrabs().last().leftOut.isEmpty());
}

TEST_F(CaptureEngineTest, WindowCaptureAlwaysFetchesAndReportsGoneWindows) {
  ShareableContent c = contentWith({window(kOther, 4242)}, 2.0);
  source.setContent(c);
  QImage picture(40, 30, QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::red);
  source.setWindowImage(kOther, picture);
  // The picture comes back at its own 40 by 30 size. The scale of 2.0 is that of the display, not
  // a factor applied to the image.
  const auto [image, scale] = await(engine.captureWindow(kOther));
  EXPECT_EQ(image.size(), QSize(40, 30));
  EXPECT_EQ(scale, 2.0);
  EXPECT_FALSE(engine.content());  // the cache is neither read nor written
  EXPECT_EQ(source.contentCalls(), 1);

  const auto missing = kindOf([&] { await(engine.captureWindow(777)); });
  EXPECT_EQ(missing, CaptureError::Kind::windowNotFound);
  EXPECT_EQ(CaptureError(missing).description(), "That window closed before it could be captured.");
  // Window 888 is in the list but was given no picture through setWindowImage, unlike kOther, so
  // it passes the lookup and fails at the grab.
  source.setContent(contentWith({window(kOther, 4242), window(888, 1)}));
  EXPECT_EQ(kindOf([&] { await(engine.captureWindow(888)); }),
            CaptureError::Kind::windowNotFound);  // listed, but gone by the time of the grab
  source.setAvailable(false);
  EXPECT_EQ(kindOf([&] { await(engine.captureWindow(kOther)); }),
            CaptureError::Kind::permissionMissing);
}

// A refresh that fails does not throw: it logs the reason and leaves the last good list in use.
TEST_F(CaptureEngineTest, FailedRefreshKeepsTheCacheAndLogs) {
  capture();
  test::LogCapture log;
  source.setContentFails(true);
  await(engine.refreshShareableContent());
  EXPECT_TRUE(engine.content());
  EXPECT_TRUE(log.contains("shareable content: content unavailable"));

  source.setAvailable(false);
  const int calls = source.contentCalls();
  // When the source is unavailable the refresh ends before it fetches, so the count does not move.
  await(engine.refreshShareableContent());
  EXPECT_EQ(source.contentCalls(), calls);
}

// Adds a window with id 1 that covers the display at the desktop background layer. It is appended
// after the applications were derived, so its pid is not listed among them.
ShareableContent withBackground(int32_t pid = 0) {
  auto c = contentWith({window(kOther, 4242)});
  c.windows.push_back({1, 1, c.displays[0].frame, windowlayer::kDesktopBackground, pid, 1.0});
  return c;
}

TEST_F(CaptureEngineTest, SnapshotPassStoresOnlyUsefulPicturesWhenStale) {
  test::LogCapture log;
  const DisplayID id = firstDisplay().id;
  source.setContent(withBackground());
  await(engine.refreshShareableContent());
  ASSERT_TRUE(Wallpaper::snapshots().contains(id));
  EXPECT_EQ(Wallpaper::snapshots()[id].image.size(), firstDisplay().frame.size());
  EXPECT_EQ(source.includingGrabs().size(), 1);
  // The grab names window 1 alone, so kOther does not end up in the wallpaper picture.
  EXPECT_EQ(source.includingGrabs()[0], QList<uint32_t>{1});
  const QSize size = firstDisplay().frame.size();
  EXPECT_TRUE(
      log.contains(QString("wallpaper snapshot %1×%2").arg(size.width()).arg(size.height())));

  await(engine.refreshShareableContent());  // fresh and same picture: nothing retaken
  EXPECT_EQ(source.includingGrabs().size(), 1);

  // Marks the snapshots stale without removing them, which is why the old picture can still be
  // read after the failed retake.
  Wallpaper::invalidateSnapshots();
  // Blue 8 of 255 is not pure black but still counts as a black grab.
  source.setIncludingColor(QColor(0, 0, 8));  // a black grab is dropped, the old one stays
  await(engine.refreshShareableContent());
  EXPECT_EQ(source.includingGrabs().size(), 2);
  EXPECT_EQ(Wallpaper::snapshots()[id].image.pixelColor(0, 0), QColor(40, 90, 160));

  // With a plain colour as wallpaper the refresh takes no picture, so the count stays at 2.
  defaults().setValue(key::wallpaperMode, "color");
  await(engine.refreshShareableContent());
  EXPECT_EQ(source.includingGrabs().size(), 2);
}

TEST_F(CaptureEngineTest, NothingBelowTheIconsButOurOwnMeansNoSnapshot) {
  test::LogCapture log;
  // The background window now belongs to this process. It is passed over, since a picture of it
  // would show the program's own window instead of the desktop.
  source.setContent(withBackground(getpid()));
  await(engine.refreshShareableContent());
  EXPECT_TRUE(Wallpaper::snapshots().isEmpty());
  EXPECT_TRUE(log.contains("wallpaper snapshot: nothing below the icons"));
}

TEST_F(CaptureEngineTest, ScreenChangeRefreshesTwiceAndRetakesSnapshotsBetween) {
  source.setContent(withBackground());
  // A short wait keeps both refreshes after a screen change well inside the 2000 ms limit below.
  engine.setScreenChangeWait(std::chrono::milliseconds(30));
  // A running total: each wait below names the sum so far, 1 after the start, 3 after the screen
  // change, then 4 and 5.
  int refreshes = 0;
  QObject::connect(&engine, &CaptureEngine::refreshed, [&] { ++refreshes; });
  engine.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return refreshes == 1; }, 2000));  // the warm-up
  EXPECT_EQ(source.includingGrabs().size(), 1);

  source.emitScreensChanged();
  ASSERT_TRUE(QTest::qWaitFor([&] { return refreshes == 3; }, 2000));
  // The first refresh found a fresh snapshot; the second ran after the marking and retook it.
  EXPECT_EQ(source.includingGrabs().size(), 2);

  source.emitCurrentDesktopChanged();  // marks stale, then refreshes
  ASSERT_TRUE(QTest::qWaitFor([&] { return refreshes == 4; }, 2000));
  EXPECT_EQ(source.includingGrabs().size(), 3);
  // A change of the active window refreshes the list but does not mark snapshots stale, so the
  // grab count stays at 3.
  source.emitActiveWindowChanged();
  ASSERT_TRUE(QTest::qWaitFor([&] { return refreshes == 5; }, 2000));
  EXPECT_EQ(source.includingGrabs().size(), 3);
}

}  // namespace
}  // namespace orvixel
