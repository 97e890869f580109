#include "Orvixel/app/PermissionWindow.h"

#include "Orvixel/app/AppState.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/permissions/Permissions.h"
#include "platform/ui/WindowPresenter.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

QStringList visibleTexts(QWidget* window) {
  QStringList out;
  for (auto* label : window->findChildren<QLabel*>())
    if (label->isVisibleTo(window) && !label->text().isEmpty()) out << label->text();
  for (auto* button : window->findChildren<QPushButton*>())
    if (button->isVisibleTo(window)) out << "[" + button->text() + "]";
  return out;
}

// One window per process: the presenter keeps it, so the cases run in order in one test.
TEST(PermissionWindow, ExplainsRequestsPollsAndRelaunches) {
  auto previousDefaults = setDefaults(std::make_unique<MemoryDefaults>());
  auto fakeOwner = std::make_unique<FakePermissions>();
  FakePermissions* fake = fakeOwner.get();
  fake->setGranted(Permission::ScreenRecording, false);
  auto previousPermissions = setPermissions(std::move(fakeOwner));
  QStringList started;
  int quits = 0;
  setRelaunchHooks(
      [&](const QString& program, const QStringList& args) {
        started << program << args;
        return true;
      },
      [&] { ++quits; });

  showPermissionWindow();
  QWidget* window = WindowPresenter::instance().window("permission");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "Orvixel needs Screen Recording");
  EXPECT_EQ(window->width(), 440);
  QStringList texts = visibleTexts(window);
  EXPECT_TRUE(texts.contains("Allow Screen Recording"));
  EXPECT_TRUE(texts.contains("[Check Access]"));
  EXPECT_TRUE(texts.join('\n').contains("Access was denied."));  // the layer's reason
  EXPECT_FALSE(texts.join('\n').contains("updates by itself"));

  // First press asks (and remembers asking); the request is refused here.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &enter);
  EXPECT_EQ(fake->requestCount(Permission::ScreenRecording), 1);
  EXPECT_TRUE(defaults().boolValue("didRequestScreenCapture"));
  texts = visibleTexts(window);
  EXPECT_TRUE(texts.contains("[Check Access again]"));
  EXPECT_TRUE(texts.join('\n').contains("updates by itself"));

  // Later presses do not ask again.
  QCoreApplication::sendEvent(window, &enter);
  EXPECT_EQ(fake->requestCount(Permission::ScreenRecording), 1);

  // A second request shows the same window with its state.
  window->close();
  showPermissionWindow();
  EXPECT_EQ(WindowPresenter::instance().window("permission"), window);
  EXPECT_TRUE(visibleTexts(window).contains("[Check Access again]"));

  // Access appears: within a tick the restart offer shows and the app state follows.
  AppState::shared().setHasScreenPermission(false);
  fake->setGranted(Permission::ScreenRecording, true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return AppState::shared().hasScreenPermission(); }, 2500));
  texts = visibleTexts(window);
  EXPECT_TRUE(texts.contains("[Restart Orvixel]"));
  EXPECT_FALSE(texts.contains("[Check Access again]"));

  QCoreApplication::sendEvent(window, &enter);
  EXPECT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 1000));
  ASSERT_EQ(started.size(), 2);
  EXPECT_EQ(started[0], QCoreApplication::applicationFilePath());
  EXPECT_EQ(started[1], "--replace");

  setRelaunchHooks({}, {});
  window->close();
  setPermissions(std::move(previousPermissions));
  setDefaults(std::move(previousDefaults));
}

}  // namespace
}  // namespace orvixel
