/*
 * Covers the text form of a key combination, the X11 keysym of a Qt key, and the step from a key
 * event to a combination. The recorder part calls a static function on hand-made events, so it
 * needs neither a widget nor an X server.
 */
#include "platform/input/KeyCombination.h"
#include "platform/input/ShortcutRecorder.h"
#include "platform/input/X11KeyGrabber.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

TEST(KeyCombination, StoredTextRoundTrips) {
  const KeyCombination cases[] = {
      {Qt::Key_4, Qt::AltModifier | Qt::ShiftModifier},
      {Qt::Key_R, Qt::AltModifier | Qt::ShiftModifier},
      {Qt::Key_F5, Qt::ControlModifier},
      {Qt::Key_Space, Qt::MetaModifier},
  };
  for (const auto& combination : cases) {
    const QString text = combination.toString();
    const auto back = KeyCombination::fromString(text);
    // Fatal, because the next line reads the optional.
    ASSERT_TRUE(back) << text.toStdString();
    EXPECT_EQ(*back, combination) << text.toStdString();
  }
  EXPECT_EQ(KeyCombination(Qt::Key_4, Qt::AltModifier | Qt::ShiftModifier).toString(),
            QStringLiteral("Alt+Shift+4"));
}

TEST(KeyCombination, UnreadableTextIsNone) {
  // Two chords in a row aren't one combination, and modifiers without a key aren't one either.
  for (const char* text : {"", "garbage words", "Ctrl+A, Ctrl+B", "Alt+"})
    EXPECT_FALSE(KeyCombination::fromString(QString::fromLatin1(text))) << text;
}

TEST(KeyCombination, KeysymsOfUnshiftedKeys) {
  EXPECT_EQ(keysymForQtKey(Qt::Key_4), 0x34u);
  // Lower case, because the unshifted level of the key is asked for. Printable ASCII characters
  // have their own code as keysym, so 4 is 0x34.
  EXPECT_EQ(keysymForQtKey(Qt::Key_R), uint32_t('r'));
  EXPECT_EQ(keysymForQtKey(Qt::Key_F1), 0xffbeu);
  EXPECT_EQ(keysymForQtKey(Qt::Key_Space), 0x20u);
  EXPECT_EQ(keysymForQtKey(Qt::Key_Comma), uint32_t(','));
  // Zero stands for no keysym: a modifier can't be the main key.
  EXPECT_EQ(keysymForQtKey(Qt::Key_Shift), 0u);
}

TEST(ShortcutRecorder, KeyPressesBecomeCombinations) {
  struct Case {
    int key;
    Qt::KeyboardModifiers mods;
    std::optional<KeyCombination> expected;
  };
  const Qt::KeyboardModifiers altShift = Qt::AltModifier | Qt::ShiftModifier;
  // With Shift held, the 4 key of a US layout reports a dollar sign, which has to be traced back
  // to 4. F5 may stand alone, whereas A needs more than Shift, since both forms are ordinary
  // typing.
  const Case cases[] = {
      {Qt::Key_Dollar, altShift, KeyCombination(Qt::Key_4, altShift)},
      {Qt::Key_R, Qt::ControlModifier, KeyCombination(Qt::Key_R, Qt::ControlModifier)},
      {Qt::Key_F5, Qt::NoModifier, KeyCombination(Qt::Key_F5, Qt::NoModifier)},
      {Qt::Key_A, Qt::NoModifier, std::nullopt},
      {Qt::Key_A, Qt::ShiftModifier, std::nullopt},
      {Qt::Key_Shift, Qt::ShiftModifier, std::nullopt},
      {Qt::Key_Alt, Qt::AltModifier, std::nullopt},
  };
  for (const auto& c : cases) {
    QKeyEvent event(QEvent::KeyPress, c.key, c.mods);
    EXPECT_EQ(ShortcutRecorder::combinationFromEvent(event), c.expected) << c.key;
  }
}

}  // namespace
}  // namespace orvixel
