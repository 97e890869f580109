/*
 * Drives a QuickAccessController on two simulated screens with a hand-advanced clock, and checks
 * where the panel lands, when cards close and when the panel hides. Cards enter through show(),
 * and placement is only queued at that point, so a test advances `timers` by zero before it reads
 * the panel's geometry. Time limits are checked by stopping just below them and then stepping just
 * past them. The pointer is a value handed over by pointAt(), so screen choice does not depend on
 * a real mouse.
 */
#include "FolderLibrary.h"
#include "QuickAccessFixture.h"

#include "Orvixel/libraryui/QuickAccessView.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace orvixel::test {
namespace {

// Two screens side by side for the whole program: the offscreen platform reads them from a file
// named in QT_QPA_PLATFORM, which must be set before the application object exists.
const bool kTwoScreens = [] {
  // The process id in the name keeps test programs running side by side from overwriting each
  // other's screen file.
  const QString path =
      QDir::tempPath() +
      QStringLiteral("/orvixel-qa-screens-%1.json").arg(QCoreApplication::applicationPid());
  QFile file(path);
  // If the file cannot be opened, the platform variable stays as it was, and the screen count
  // asserted in SetUp is what notices a missing second screen.
  if (file.open(QIODevice::WriteOnly)) {
    // The screens touch at x = 1920, so (100, 100) lies on Left and (2000, 300) on Right. Tests
    // pick their pointer positions from these numbers.
    file.write(R"({"screens":[
      {"name":"Left","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},
      {"name":"Right","x":1920,"y":0,"width":1280,"height":800,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}
    ]})");
    // Closing flushes the text to disk before the platform is told to read it.
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).toUtf8());
  }
  // The value itself carries nothing; the constant exists so that its initializer runs before
  // main.
  return true;
}();

// Gives null for an unknown name, and callers dereference the result unchecked, so the names they
// pass must match the JSON above.
QScreen* screenNamed(const QString& name) {
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->name() == name) return screen;
  return nullptr;
}

class QuickAccessControllerTest : public QuickAccessTest {
 protected:
  // The base set-up comes first because it creates the `quick` that pointAt needs. A failed size
  // assertion keeps the test body from running, so no test looks up a screen that is not there.
  void SetUp() override {
    QuickAccessTest::SetUp();
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    pointAt({100, 100});
  }
  // The position is captured by value, so the source stays valid after this call. Moving the
  // pointer means calling this again, and so does replacing `quick`, since the source belongs to
  // one controller.
  void pointAt(QPoint pointer) {
    quick->setPointerSource([pointer] { return pointer; });
  }
  QRect panelGeometry() const { return quick->panel()->geometry(); }
  // The size the panel should have once nothing is animating, taken from the measuring view and
  // not from the panel under test.
  QSize fitting() const { return quick->measuringView()->sizeHint(); }
};

TEST_F(QuickAccessControllerTest, NewCardPlacesPanelInCornerOfScreenUnderPointer) {
  // The expected corner is kept apart from the setting's text, because an unknown text still has
  // to lead to a definite corner.
  struct Case {
    const char* corner;
    const char* display;
    QPoint pointer;
    const char* screen;
    Qt::Corner where;
  };
  // The last two rows are the odd ones: "main" expects Left although the pointer is on Right, and
  // an unknown corner name falls back to the bottom left.
  const Case cases[] = {
      {"bottomLeft", "cursor", {2000, 300}, "Right", Qt::BottomLeftCorner},
      {"bottomRight", "cursor", {2000, 300}, "Right", Qt::BottomRightCorner},
      {"topLeft", "cursor", {10, 10}, "Left", Qt::TopLeftCorner},
      {"topRight", "cursor", {10, 10}, "Left", Qt::TopRightCorner},
      {"topRight", "main", {2000, 300}, "Left", Qt::TopRightCorner},
      {"nonsense", "cursor", {2000, 300}, "Right", Qt::BottomLeftCorner},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.corner) + "/" + c.display);
    // Every row needs a new controller, since a visible panel would keep the screen of the row
    // before.
    quick = std::make_unique<QuickAccessController>(&actions, timers);
    set(key::overlayCorner, c.corner);
    set(key::overlayDisplay, c.display);
    pointAt(c.pointer);
    show();
    EXPECT_FALSE(quick->panelVisible()) << "placed only after the insertion reached the views";
    // A zero step runs what was queued without a delay, which includes the placement.
    timers->advance(0);
    ASSERT_TRUE(quick->panelVisible());
    const QRect frame = screenNamed(c.screen)->availableGeometry();
    const QRect panel = panelGeometry();
    EXPECT_EQ(panel.size(), fitting());
    const bool left = c.where == Qt::BottomLeftCorner || c.where == Qt::TopLeftCorner;
    const bool top = c.where == Qt::TopLeftCorner || c.where == Qt::TopRightCorner;
    // QRect::right() is left + width - 1 for both rectangles, so their difference is the exact
    // gap: a frame ending at 3199 needs a panel ending at 3183.
    EXPECT_EQ(left ? panel.left() - frame.left() : frame.right() - panel.right(), 16);
    EXPECT_EQ(top ? panel.top() - frame.top() : frame.bottom() - panel.bottom(), 16);
  }
}

TEST_F(QuickAccessControllerTest, VisiblePanelStaysOnItsScreenUntilHidden) {
  show();
  timers->advance(0);
  const QRect left = screenNamed("Left")->availableGeometry();
  ASSERT_TRUE(left.contains(panelGeometry()));

  pointAt({2500, 400});
  show();
  timers->advance(0);
  EXPECT_TRUE(left.contains(panelGeometry())) << "a visible panel keeps its screen";

  // Once the last card has gone and the half second has passed the panel is hidden, so the next
  // card chooses a screen afresh from the pointer, now on Right.
  quick->dismissAll();
  timers->advance(0.5);
  EXPECT_FALSE(quick->panelVisible());
  show();
  timers->advance(0);
  EXPECT_TRUE(screenNamed("Right")->availableGeometry().contains(panelGeometry()));
}

TEST_F(QuickAccessControllerTest, PanelHidesHalfASecondAfterLastCardUnlessOneArrives) {
  Card only = show();
  timers->advance(0);
  quick->dismiss(only);
  EXPECT_FALSE(listed(only));
  // The two steps add up to 0.49 s and 0.51 s, one on each side of the half second.
  timers->advance(0.49);
  EXPECT_TRUE(quick->panelVisible());
  timers->advance(0.02);
  EXPECT_FALSE(quick->panelVisible());
  EXPECT_EQ(quick->screen(), nullptr);

  Card first = show();
  timers->advance(0);
  quick->dismiss(first);
  // The new card comes 0.3 s into the wait. The check then falls 0.8 s after the dismissal, well
  // past the moment when the old hide would have fired.
  timers->advance(0.3);
  show();
  timers->advance(0.5);
  EXPECT_TRUE(quick->panelVisible()) << "a card within the half second keeps the panel up";
}

TEST_F(QuickAccessControllerTest, DismissKeepsPanelSizeThenShrinksAfterRemovalAnimation) {
  show();
  Card middle = show();
  show();
  timers->advance(0);
  const QRect before = panelGeometry();
  quick->dismiss(middle);
  timers->advance(0);
  EXPECT_EQ(panelGeometry(), before);
  // The size must hold at 0.54 s and have shrunk at 0.56 s after the dismissal.
  timers->advance(0.54);
  EXPECT_EQ(panelGeometry(), before);
  timers->advance(0.02);
  EXPECT_EQ(panelGeometry().size(), fitting());
  EXPECT_LT(panelGeometry().height(), before.height());
  EXPECT_EQ(panelGeometry().bottom(), before.bottom()) << "stays anchored in its corner";
}

TEST_F(QuickAccessControllerTest, AutoCloseFollowsSecondsAndHover) {
  // Zero and negative seconds both mean no countdown, so the card is still listed after an hour.
  for (int seconds : {0, -5}) {
    set(key::overlayAutoCloseSeconds, seconds);
    Card card = show();
    timers->advance(3600);
    EXPECT_TRUE(listed(card)) << seconds;
  }

  set(key::overlayAutoCloseSeconds, 5);
  Card card = show();
  timers->advance(4.9);
  EXPECT_TRUE(listed(card));
  timers->advance(0.2);
  EXPECT_FALSE(listed(card));

  // scheduleAutoClose is called again after each hover change. While hovered it must leave no
  // countdown running, and afterwards it must start a full 5 s: the card stays at 4.9 s and closes
  // by 5.1 s, whatever time ran before.
  Card hovered = show();
  timers->advance(1);
  hovered->setHovering(true);
  quick->scheduleAutoClose(hovered);
  timers->advance(20);
  EXPECT_TRUE(listed(hovered)) << "a hovered card never closes by itself";
  hovered->setHovering(false);
  quick->scheduleAutoClose(hovered);
  timers->advance(4.9);
  EXPECT_TRUE(listed(hovered));
  timers->advance(0.2);
  EXPECT_FALSE(listed(hovered)) << "closes the full time after the pointer left";
}

TEST_F(QuickAccessControllerTest, AutoCloseSaveActionSavesStoredCapturesFirst) {
  set(key::overlayAutoCloseSeconds, 2);
  set(key::autoCloseAction, "save");
  // Only the first card gets a record. Both close at 2 s, but there is nothing to save for the
  // second, so a single call is expected.
  Card stored = show();
  stored->setRecord(testRecord("A"));
  Card pending = show();
  timers->advance(2);
  EXPECT_EQ(actions.calls, QStringList{"saveToFolder:A"});
  EXPECT_FALSE(listed(stored));
  EXPECT_FALSE(listed(pending));
}

TEST_F(QuickAccessControllerTest, CloseAfterActionWaitsForThePointer) {
  set(key::overlayAutoCloseSeconds, 10);
  Card card = show();
  // The wait is 1.8 s plus 0.4 s, so the card is still there at 2.19 s and gone at 2.21 s, far
  // from the 10 s auto-close.
  quick->closeAfterAction(card, key::closeAfterCopy, 1.8);
  timers->advance(2.19);
  EXPECT_TRUE(listed(card));
  timers->advance(0.02);
  EXPECT_FALSE(listed(card)) << "1.8 s and 0.4 s";

  // The whole sequence takes 5.7 s, less than the 10 s auto-close, so only the close after the
  // action can remove this card.
  Card rested = show();
  rested->setHovering(true);
  quick->closeAfterAction(rested, key::closeAfterCopy, 1.8);
  timers->advance(5);
  EXPECT_TRUE(listed(rested));
  rested->setHovering(false);
  timers->advance(0.3);  // the poll notices the pointer left
  timers->advance(0.4);
  EXPECT_FALSE(listed(rested));

  // At 1.9 s the first 1.8 s are over and the last 0.4 s are running. The pointer comes back
  // inside that gap, which cancels the close for good.
  Card returned = show();
  quick->closeAfterAction(returned, key::closeAfterCopy, 1.8);
  timers->advance(1.9);
  returned->setHovering(true);
  timers->advance(60);
  EXPECT_TRUE(listed(returned)) << "pointer back at the last check: stays";
  returned->setHovering(false);
  quick->scheduleAutoClose(returned);
  timers->advance(60);
  EXPECT_TRUE(listed(returned)) << "no auto-close after a close-after-action started";
}

TEST_F(QuickAccessControllerTest, CloseAfterActionOffLeavesAutoCloseRunning) {
  set(key::closeAfterCopy, false);
  set(key::overlayAutoCloseSeconds, 3);
  Card card = show();
  // With the setting off this call must change nothing: the card outlives 2.2 s, when it would
  // have closed, and goes by 3.1 s through the untouched 3 s countdown.
  quick->closeAfterAction(card, key::closeAfterCopy, 1.8);
  timers->advance(2.5);
  EXPECT_TRUE(listed(card));
  timers->advance(0.6);
  EXPECT_FALSE(listed(card));
}

TEST_F(QuickAccessControllerTest, SettlingLastsUntilLateAfterTheLastDismissal) {
  Card a = show(), b = show();
  show();
  quick->dismiss(a);
  EXPECT_TRUE(quick->model().settling());
  timers->advance(0.3);
  // The second dismissal restarts the wait, so settling ends between 0.44 s and 0.46 s after it,
  // or 0.74 s to 0.76 s after the first.
  quick->dismiss(b);
  timers->advance(0.44);
  EXPECT_TRUE(quick->model().settling());
  timers->advance(0.02);
  EXPECT_FALSE(quick->model().settling());
}

TEST_F(QuickAccessControllerTest, ToggleHidesAndShowsWherePanelWas) {
  quick->toggleVisibility();
  EXPECT_FALSE(quick->panelVisible()) << "nothing to show without cards";
  show();
  timers->advance(0);
  const QRect where = panelGeometry();
  quick->toggleVisibility();
  EXPECT_FALSE(quick->panelVisible());
  // The pointer moves to the other screen while the panel is hidden by hand. Showing it again must
  // restore the old place, unlike a panel that hid because its cards ran out.
  pointAt({2500, 300});
  quick->toggleVisibility();
  EXPECT_TRUE(quick->panelVisible());
  EXPECT_EQ(panelGeometry(), where);
}

TEST_F(QuickAccessControllerTest, SixCardsShowFiveAndBadgeUntilOneLeaves) {
  set(key::overlayCorner, "bottomRight");
  pointAt({2500, 300});
  std::vector<Card> cards;
  for (int i = 0; i < 6; ++i) cards.push_back(show());
  timers->advance(0);
  QuickAccessView* view = quick->hostingView();
  // A fatal check, because front() and back() below need a filled column.
  ASSERT_EQ(view->shownCards().size(), 5u);
  EXPECT_EQ(view->badgeText(), "+1");
  EXPECT_EQ(view->shownCards().front()->card(), cards.back()) << "newest on top";
  const QRect frame = screenNamed("Right")->availableGeometry();
  const QRect panel = panelGeometry();
  EXPECT_EQ(panel.right(), frame.right() - 16);
  EXPECT_EQ(panel.bottom(), frame.bottom() - 16);
  // The cards sit against the trailing edge of the panel.
  for (ThumbnailCard* card : view->shownCards())
    EXPECT_EQ(card->geometry().right(), view->width() - 1);

  // From the top the cards are 5, 4, 3, 2, 1, with 0 counted in the badge. Without card 3 the
  // column is 5, 4, 2, 1, 0, so the oldest takes the last place.
  quick->dismiss(cards[3]);
  timers->advance(1);
  ASSERT_EQ(view->shownCards().size(), 5u);
  EXPECT_TRUE(view->badgeText().isEmpty());
  EXPECT_EQ(view->shownCards().back()->card(), cards[0]) << "the sixth came into the column";
}

TEST_F(QuickAccessControllerTest, RefreshThumbnailSwapsPictureOfMatchingCardOnly) {
  QTemporaryDir dir;
  FolderLibrary files;
  files.folder = dir.path();
  ASSERT_TRUE(testPicture(1280, 720, Qt::red).save(dir.filePath("B.png")));

  Card card = show(testPicture(64, 40));
  CaptureRecord record = testRecord("B");
  card->setRecord(record);
  // This copy keeps the old image, so its cache key can be compared later to prove that the blur
  // was made anew.
  const QImage oldBlur = card->blurred();

  // A record with another id must leave the card's 64-pixel picture alone.
  quick->refreshThumbnail(testRecord("ELSEWHERE"), files);
  EXPECT_EQ(card->thumbnail().width(), 64);

  // The id and file name stay the same, so the record still matches the card and leads to B.png.
  // The 1280 by 720 file comes back as a 640 by 360 thumbnail.
  record.title = "Edited";
  quick->refreshThumbnail(record, files);
  EXPECT_EQ(card->record()->title, std::optional<QString>("Edited"));
  EXPECT_EQ(card->thumbnail().size(), QSize(640, 360));
  // Compared in points, since the blurred copy holds fewer pixels at a lower pixel ratio.
  EXPECT_EQ(card->blurred().deviceIndependentSize(), QSizeF(640, 360));
  EXPECT_NE(card->blurred().cacheKey(), oldBlur.cacheKey());
}

}  // namespace
}  // namespace orvixel::test
