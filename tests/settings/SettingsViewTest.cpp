/*
 * Tests the settings window as a whole: which pane it opens on, its size, its keyboard focus and
 * the look of its pane buttons. The shown pane and its stored tag follow each other, so selecting
 * a tab writes the tag and writing the tag selects the tab. Sizes are checked after show(),
 * because the height follows the current pane while the width stays fixed. The last test renders
 * each pane to image files for viewing.
 */
#include "SettingsFixture.h"

#include "Orvixel/settings/SettingsView.h"

#include <QToolButton>
#include "Orvixel/settings/Soon.h"

#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace orvixel::test {
namespace {

using settings::SettingsView;

class SettingsViewTest : public SettingsTest {};

TEST_F(SettingsViewTest, OpensOnTheStoredPaneAndStoresEachSelection) {
  {
    // The inner block destroys this view before the next is made, so the reopened one can learn
    // its pane only from the store.
    SettingsView view;
    EXPECT_EQ(view.currentTag(), "general") << "nothing stored yet";
    EXPECT_FALSE(defaults().value(key::settingsTab).isValid()) << "opening stores nothing";
    // tags() runs in the same order as the tabs, so a tag's position serves as its tab index.
    view.tabs()->setCurrentIndex(SettingsView::tags().indexOf("wallpaper"));
    EXPECT_EQ(defaults().stringValue(key::settingsTab), "wallpaper");
  }
  SettingsView reopened;
  EXPECT_EQ(reopened.currentTag(), "wallpaper");

  defaults().setValue(key::settingsTab, "screenshots");
  EXPECT_EQ(reopened.currentTag(), "screenshots") << "a change made elsewhere shows at once";
  // An unknown tag falls back to the first pane instead of leaving the previous one showing.
  defaults().setValue(key::settingsTab, "no such pane");
  EXPECT_EQ(reopened.currentTag(), "general");
}

// Opened without a click (a URL, a second start), the keyboard already works in the window.
TEST_F(SettingsViewTest, AnOpenedWindowTakesKeysBeforeAnyClick) {
  SettingsView view;
  view.show();
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  QWidget* focused = view.focusWidget();
  ASSERT_TRUE(focused);
  // Focus has to be inside the pane, not on a pane button, for its controls to take keys at once.
  EXPECT_TRUE(view.tabs()->currentWidget()->isAncestorOf(focused));
  // Sent to the focused control, so the shortcut must work from within a pane. It moves from the
  // first pane to the second.
  QTest::keyClick(focused, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(view.currentTag(), SettingsView::tags().at(1));
}

TEST_F(SettingsViewTest, TenLabelledPanesAtAFixedWidthWithHeightFollowingThePane) {
  SettingsView view;
  const QStringList expected{"General",     "Wallpaper", "Shortcuts", "Quick Access", "Recording",
                             "Screenshots", "Annotate",  "Cloud",     "Advanced",     "About"};
  QStringList shown;
  for (int i = 0; i < view.tabs()->count(); ++i) {
    shown << view.tabs()->tabText(i);
    EXPECT_FALSE(view.tabs()->tabIcon(i).isNull()) << qPrintable(shown.last());
  }
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(SettingsView::tags().indexOf("quick"), 3);
  QStringList tags = SettingsView::tags();
  // removeDuplicates() returns how many entries it removed, so 0 means that the tags are unique.
  EXPECT_EQ(tags.removeDuplicates(), 0);

  view.show();
  EXPECT_EQ(view.width(), SettingsView::kWidth);
  const int generalHeight = view.height();
  view.tabs()->setCurrentIndex(SettingsView::tags().indexOf("about"));
  EXPECT_EQ(view.width(), SettingsView::kWidth);
  EXPECT_NE(view.height(), generalHeight);
  view.tabs()->setCurrentIndex(SettingsView::tags().indexOf("annotate"));
  EXPECT_GT(view.height(), 300) << "a pane made on first showing is measured at once";

  view.tabs()->setCurrentIndex(SettingsView::tags().indexOf("recording"));
  const int generalSection = view.height();
  auto* gif = view.findChild<QToolButton*>("gif");
  ASSERT_NE(gif, nullptr);
  gif->click();
  // Layout changes arrive as posted events, so the new height can be read only after they have
  // run.
  QApplication::processEvents();
  EXPECT_LT(view.height(), generalSection) << "the window follows the recording section shown";
}

// The pointer resting on a pane button must not make it look like a second selected pane.
TEST_F(SettingsViewTest, OnlyTheShownPanesButtonLooksSelected) {
  SettingsView view;
  view.show();
  view.tabs()->setCurrentIndex(SettingsView::tags().indexOf("about"));
  auto* general = child<QToolButton>(view, "tab-general");
  auto* about = child<QToolButton>(view, "tab-about");
  // child() reports a missing widget but still returns null, so the test has to stop here before
  // using either pointer.
  ASSERT_TRUE(general && about);
  EXPECT_TRUE(about->isChecked());
  EXPECT_FALSE(general->isChecked());

  // What the style reads as the pointer being over the button, set directly: moving the
  // offscreen pointer does not always deliver the leave.
  general->setAttribute(Qt::WA_UnderMouse, true);
  const QImage hovered = general->grab().toImage();
  general->setAttribute(Qt::WA_UnderMouse, false);
  // The two pictures must match pixel for pixel, so any hover effect at all fails the test.
  EXPECT_TRUE(general->grab().toImage() == hovered);

  const QImage selected = about->grab().toImage();
  // Moves the selection away from about, which must then lose both its checked state and its
  // selected look.
  general->click();
  EXPECT_FALSE(about->isChecked());
  EXPECT_FALSE(about->grab().toImage() == selected) << "the selected look goes with the selection";
}

TEST_F(SettingsViewTest, MissingIconArtworkGivesNoIcon) {
  EXPECT_TRUE(settings::settingsTabIcon("no-such-icon", Qt::black).isNull());
  const QIcon icon = settings::settingsTabIcon("settings", Qt::black);
  const QImage image = icon.pixmap(QSize(24, 24), 1.0).toImage();
  EXPECT_EQ(image.size(), QSize(24, 24));
  // At scale 1.0 a point is one pixel, so pixel (1, 1) lies within the margin and must be fully
  // transparent.
  EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0) << "a 3-point margin stays clear";
}

TEST_F(SettingsViewTest, PlaceholderToggleOnlyStoresItsKey) {
  // Created without a parent, so the test owns the row and the pointer deletes it.
  std::unique_ptr<QWidget> row(settings::soonToggle("Pin", key::soonAdvPinCorners, true));
  auto* toggle = row->findChild<QCheckBox*>();
  ASSERT_NE(toggle, nullptr);
  EXPECT_NE(row->findChild<settings::Soon*>(), nullptr);
  EXPECT_TRUE(toggle->isChecked()) << "the pane's default while nothing is stored";
  toggle->click();
  EXPECT_EQ(defaults().value(key::soonAdvPinCorners), QVariant(false));
  // The toggle also follows the store, so a value written elsewhere shows without a click.
  defaults().setValue(key::soonAdvPinCorners, true);
  EXPECT_TRUE(toggle->isChecked());
}

TEST_F(SettingsViewTest, RendersEveryPaneAtBothScales) {
  SettingsView view;
  view.show();
  for (const QString& tag : SettingsView::tags()) {
    view.tabs()->setCurrentIndex(SettingsView::tags().indexOf(tag));
    QApplication::processEvents();
    for (const qreal scale : {1.0, 2.0}) snapshot(view, "settings-" + tag, scale);
  }
}

}  // namespace
}  // namespace orvixel::test
