#pragma once

#include <QKeySequence>
#include <QString>

#include <optional>

namespace orvixel {

// One key with its modifiers, as a global shortcut is pressed. The key is a Qt::Key of the
// unshifted key (Qt::Key_4, not Qt::Key_Dollar; letters upper case as Qt names them); the
// modifiers are Shift, Ctrl, Alt and Meta (the Super key). Keypad and group flags are dropped.
struct KeyCombination {
  int key = 0;
  Qt::KeyboardModifiers modifiers;

  KeyCombination() = default;
  KeyCombination(int k, Qt::KeyboardModifiers m) : key(k), modifiers(m & kModifierMask) {}

  static constexpr Qt::KeyboardModifiers kModifierMask{Qt::ShiftModifier | Qt::ControlModifier |
                                                       Qt::AltModifier | Qt::MetaModifier};

  bool isValid() const { return key != 0 && key != Qt::Key_unknown; }

  // The stored form, e.g. "Alt+Shift+4" (Qt's portable key-sequence text).
  QString toString() const;
  // Reads the stored form; none for empty, unreadable or multi-chord text.
  static std::optional<KeyCombination> fromString(const QString& text);

  // The text shown to the user in menus and recorders, in the platform's native form.
  QString displayText() const;
  QKeySequence toKeySequence() const;

  friend bool operator==(const KeyCombination& a, const KeyCombination& b) {
    return a.key == b.key && a.modifiers == b.modifiers;
  }
};

size_t qHash(const KeyCombination& combination, size_t seed = 0);

}  // namespace orvixel
