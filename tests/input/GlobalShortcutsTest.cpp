/*
 * Drives the shortcut facility through a fake grabber, so that grabs and key presses can be
 * simulated without a desktop. A combination comes from the store or else from the name's default,
 * and is grabbed once a key-up handler exists for that name. Changes made through the facility,
 * the recorder or the store itself must reach both the store and the grabs. A key press is
 * simulated with `press`, whose result tells whether it was taken up.
 */
#include "platform/input/GlobalShortcuts.h"

#include "platform/defaults/MemoryDefaults.h"
#include "platform/input/FakeKeyGrabber.h"
#include "platform/input/ShortcutRecorder.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

const Qt::KeyboardModifiers kAltShift = Qt::AltModifier | Qt::ShiftModifier;
const KeyCombination kAltShift4(Qt::Key_4, kAltShift);
const KeyCombination kCtrlF5(Qt::Key_F5, Qt::ControlModifier);

class GlobalShortcutsTest : public ::testing::Test {
 protected:
  GlobalShortcutsTest() {
    auto grabber = std::make_unique<FakeKeyGrabber>();
    // The raw pointer is taken before ownership moves into the facility. It stays usable for as
    // long as the facility lives.
    fake = grabber.get();
    facility = std::make_unique<GlobalShortcuts>(std::move(grabber), store);
  }

  // Declared before the facility, which is given this store, so that it is destroyed after it.
  MemoryDefaults store;
  FakeKeyGrabber* fake = nullptr;
  std::unique_ptr<GlobalShortcuts> facility;
  const ShortcutName area{QStringLiteral("captureArea"), kAltShift4};
  // Has no default, unlike `area`, and so has no combination until one is set.
  const ShortcutName timer{QStringLiteral("selfTimer")};
};

TEST_F(GlobalShortcutsTest, DefaultCombinationIsRegisteredOnceAHandlerExists) {
  int calls = 0;
  EXPECT_EQ(facility->combination(area), kAltShift4);
  EXPECT_FALSE(fake->isGrabbed(kAltShift4));  // no handler yet
  facility->onKeyUp(area, [&] { ++calls; });
  EXPECT_TRUE(fake->isGrabbed(kAltShift4));
  EXPECT_TRUE(fake->press(kAltShift4));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(store.hasUserValue(area.storageKey()));  // the default is not written out
}

TEST_F(GlobalShortcutsTest, KeyDownHandlersRunBeforeKeyUpOnesAndOnlyForTheirName) {
  QStringList calls;
  facility->onKeyDown(area, [&] { calls << "area down"; });
  EXPECT_FALSE(fake->isGrabbed(kAltShift4));  // a key-down handler alone registers nothing
  facility->onKeyUp(area, [&] { calls << "area up"; });
  facility->onKeyUp(timer, [&] { calls << "timer up"; });
  // The handler is already there, so setting the combination is enough to grab the keys.
  facility->setCombination(kCtrlF5, timer);
  fake->press(kAltShift4);
  fake->press(kCtrlF5);
  EXPECT_EQ(calls, QStringList({"area down", "area up", "timer up"}));
}

TEST_F(GlobalShortcutsTest, NameWithoutDefaultRunsOnceRecorded) {
  int calls = 0;
  facility->onKeyUp(timer, [&] { ++calls; });
  EXPECT_FALSE(facility->combination(timer));
  EXPECT_TRUE(fake->grabbed().isEmpty());

  facility->setCombination(kCtrlF5, timer);
  // The stored form is readable text under the name with "shortcut." in front.
  EXPECT_EQ(store.stringValue("shortcut.selfTimer"), "Ctrl+F5");
  fake->press(kCtrlF5);
  EXPECT_EQ(calls, 1);
}

TEST_F(GlobalShortcutsTest, ChangesReRegisterAndPersistIncludingRemoval) {
  int changes = 0;
  // The comparison adds 1 for this name and 0 for others, so signals for other names don't count.
  QObject::connect(facility.get(), &GlobalShortcuts::combinationChanged,
                   [&](const QString& name) { changes += name == "captureArea"; });
  facility->onKeyUp(area, [] {});

  facility->setCombination(kCtrlF5, area);
  EXPECT_FALSE(fake->isGrabbed(kAltShift4));
  EXPECT_TRUE(fake->isGrabbed(kCtrlF5));

  facility->setCombination(std::nullopt, area);
  EXPECT_TRUE(fake->grabbed().isEmpty());
  // Removal is stored as an empty string. Deleting the key would bring the default back, as an
  // absent value means that the default applies.
  EXPECT_EQ(store.value(area.storageKey()), QVariant(QString()));
  EXPECT_EQ(changes, 2);

  // A new run over the same store keeps the removal instead of the default.
  GlobalShortcuts next(std::make_unique<FakeKeyGrabber>(), store);
  // This facility has a grabber of its own and shares just the store, so the removal can't come
  // from memory.
  EXPECT_FALSE(next.combination(area));

  // An edit of the key itself (another window, the file) takes effect as well.
  store.setValue(area.storageKey(), QStringLiteral("Ctrl+F5"));
  // No call to the facility was made in between: it follows changes of the store by itself.
  EXPECT_TRUE(fake->isGrabbed(kCtrlF5));

  // Reset goes back to the default where there is one and to no combination where there isn't.
  facility->reset({area, timer});
  EXPECT_EQ(facility->combination(area), kAltShift4);
  EXPECT_FALSE(facility->combination(timer));
  EXPECT_TRUE(fake->isGrabbed(kAltShift4));
  EXPECT_FALSE(fake->isGrabbed(kCtrlF5));
}

TEST_F(GlobalShortcutsTest, UnreadableStoredTextFallsBackToTheDefault) {
  store.setValue(area.storageKey(), QStringLiteral("no such keys"));
  EXPECT_EQ(facility->combination(area), kAltShift4);
}

TEST_F(GlobalShortcutsTest, NamesSharingACombinationShareOneGrab) {
  const ShortcutName other(QStringLiteral("areaCopy"));
  QStringList ran;
  facility->onKeyUp(area, [&] { ran << "area"; });
  facility->onKeyUp(other, [&] { ran << "copy"; });
  // The same keys as the default of `area`, so two names now stand behind one grab.
  facility->setCombination(kAltShift4, other);
  fake->press(kAltShift4);
  ran.sort();  // both run; their order is not fixed
  EXPECT_EQ(ran, QStringList({"area", "copy"}));

  facility->setCombination(std::nullopt, other);
  EXPECT_TRUE(fake->isGrabbed(kAltShift4));  // still held for the other name
}

TEST_F(GlobalShortcutsTest, TakenCombinationsAreReportedAndRegistrationComesBack) {
  const KeyCombination taken(Qt::Key_P, kAltShift);
  const ShortcutName pause(QStringLiteral("pauseRecording"), taken);
  // Has to come before the handlers are added, since adding one is what attempts the grab.
  fake->takeElsewhere(taken);
  facility->onKeyUp(area, [] {});
  facility->onKeyUp(pause, [] {});
  EXPECT_FALSE(facility->isRegistered(pause));
  EXPECT_TRUE(facility->isRegistered(area));

  // Marks where the attempts of the next call begin, so the loop below skips those made at
  // registration.
  const int attemptsBefore = fake->attempts().size();
  // `timer` has no combination and isn't reported: unavailable means that the grab was refused,
  // not that there is nothing to grab.
  EXPECT_EQ(facility->unavailableNames({area, timer, pause}), QStringList{"pauseRecording"});
  EXPECT_TRUE(facility->isRegistered(area));  // down during its trial, up again after
  EXPECT_TRUE(fake->isGrabbed(kAltShift4));
  for (int i = attemptsBefore; i < fake->attempts().size(); ++i)
    EXPECT_NE(fake->attempts()[i], KeyCombination());  // the name without one was not tried

  EXPECT_EQ(facility->trial(taken), KeyGrabber::Result::Taken);
  EXPECT_EQ(facility->trial(kCtrlF5), KeyGrabber::Result::Grabbed);
  EXPECT_FALSE(fake->isGrabbed(kCtrlF5));  // a trial leaves nothing behind
}

TEST_F(GlobalShortcutsTest, DisabledAndSuspendedNamesDoNotFire) {
  int calls = 0;
  facility->onKeyUp(area, [&] { ++calls; });
  facility->disable({area});
  // Nothing holds the keys while the name is disabled, so the press isn't taken up.
  EXPECT_FALSE(fake->press(kAltShift4));
  // Enabled again first, so that the next refusal can be due to the suspension alone.
  facility->enable({area});
  facility->setSuspended(true);
  EXPECT_FALSE(fake->press(kAltShift4));
  facility->setSuspended(false);
  EXPECT_TRUE(fake->press(kAltShift4));
  EXPECT_EQ(calls, 1);
}

TEST_F(GlobalShortcutsTest, RecorderStoresClearsAndCancels) {
  facility->onKeyUp(area, [] {});
  ShortcutRecorder recorder(area, *facility);
  int changes = 0;
  QObject::connect(&recorder, &ShortcutRecorder::changed, [&] { ++changes; });
  auto* button = recorder.findChild<QPushButton*>();
  EXPECT_EQ(button->text(), kAltShift4.displayText());

  recorder.startRecording();
  EXPECT_TRUE(fake->grabbed().isEmpty());  // the keys must reach the recorder
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(&recorder, &escape);
  EXPECT_FALSE(recorder.isRecording());
  // Cancelling keeps the old combination, so no change is signalled and the former grab returns.
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(fake->isGrabbed(kAltShift4));

  recorder.startRecording();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F5, Qt::ControlModifier);
  // `sendEvent` delivers at once, so the result can be checked without running an event loop.
  QCoreApplication::sendEvent(&recorder, &press);
  EXPECT_EQ(facility->combination(area), kCtrlF5);
  EXPECT_TRUE(fake->isGrabbed(kCtrlF5));
  EXPECT_EQ(button->text(), kCtrlF5.displayText());

  recorder.startRecording();
  QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QCoreApplication::sendEvent(&recorder, &backspace);
  EXPECT_FALSE(facility->combination(area));
  // Recording and clearing count, one each; the cancelled attempt added nothing.
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace orvixel
