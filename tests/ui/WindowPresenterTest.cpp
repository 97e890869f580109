/*
 * Checks that windows are kept by identifier: a factory runs on first use, and later requests
 * bring back the same widget. The presenter is a single shared instance whose windows outlive a
 * test, so the tests use identifiers of their own. The last test covers the separate global slot
 * that holds one open-window callback.
 */
#include "platform/ui/WindowPresenter.h"

#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

TEST(WindowPresenter, MakesAWindowOnceAndShowsTheSameOneAfterItWasClosed) {
  auto& presenter = WindowPresenter::instance();
  int made = 0;
  auto make = [&]() -> QWidget* {
    ++made;
    auto* w = new QLabel("Allow Screen Recording");
    w->resize(440, 200);
    return w;
  };
  QWidget* first = presenter.present("permission-test", "Orvixel needs Screen Recording", make);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->windowTitle(), "Orvixel needs Screen Recording");
  EXPECT_EQ(first->size(), QSize(440, 200));
  EXPECT_EQ(first->minimumSize(), first->maximumSize());  // not resizable

  // QWidget::close() merely hides a widget unless delete-on-close is set. Reuse depends on that:
  // `first` is still read after this line and compared below.
  first->close();
  EXPECT_FALSE(first->isVisible());
  QWidget* again = presenter.present("permission-test", "Orvixel needs Screen Recording", make);
  EXPECT_EQ(again, first);
  EXPECT_TRUE(again->isVisible());
  EXPECT_EQ(made, 1);
  EXPECT_EQ(presenter.window("permission-test"), first);
  EXPECT_TRUE(presenter.identifiers().contains("permission-test"));
}

TEST(WindowPresenter, RegisteredWindowsOpenByIdentifier) {
  auto& presenter = WindowPresenter::instance();
  EXPECT_FALSE(presenter.open("no-such-window"));
  presenter.registerWindow("settings-test", "Settings", [] { return new QLabel("general"); });
  QSignalSpy spy(&presenter, &WindowPresenter::windowPresented);
  EXPECT_TRUE(presenter.open("settings-test"));
  EXPECT_TRUE(presenter.open("settings-test"));
  EXPECT_EQ(spy.count(), 2);
  // The second signal argument is the window. Equal pointers in both emissions show that the
  // second open() reused the widget and did not call the factory again.
  EXPECT_EQ(spy[0][1].value<QWidget*>(), spy[1][1].value<QWidget*>());
  EXPECT_EQ(presenter.window("settings-test")->windowTitle(), "Settings");
}

TEST(SavedOpenWindowAction, IsEmptyUntilStoredAndTheLatestWins) {
  EXPECT_FALSE(savedOpenWindowAction());
  QStringList calls;
  setSavedOpenWindowAction([&](const QString& id) { calls << "a:" + id; });
  setSavedOpenWindowAction([&](const QString& id) { calls << "b:" + id; });
  savedOpenWindowAction()("history");
  EXPECT_EQ(calls, QStringList{"b:history"});
  // The stored callback refers to the local `calls`, so it is cleared before that list goes out of
  // scope. This also leaves the slot empty, as the first check expects.
  setSavedOpenWindowAction({});
}

}  // namespace
}  // namespace orvixel
