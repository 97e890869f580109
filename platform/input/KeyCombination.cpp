/*
 * Converts a combination to and from Qt key sequences. Both text forms pass through toKeySequence,
 * so an invalid combination becomes an empty sequence, and fromString applies the same validity
 * test on the way back.
 */
#include "platform/input/KeyCombination.h"

#include <QHashFunctions>

namespace orvixel {

QKeySequence KeyCombination::toKeySequence() const {
  if (!isValid()) return {};
  return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(key)));
}

QString KeyCombination::toString() const {
  return toKeySequence().toString(QKeySequence::PortableText);
}

QString KeyCombination::displayText() const {
  return toKeySequence().toString(QKeySequence::NativeText);
}

std::optional<KeyCombination> KeyCombination::fromString(const QString& text) {
  const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
  // Empty text counts 0 and "Ctrl+K, Ctrl+C" counts 2; sequence[0] below needs exactly one.
  if (sequence.count() != 1) return std::nullopt;
  const QKeyCombination chord = sequence[0];
  KeyCombination combination(chord.key(), chord.keyboardModifiers());
  if (!combination.isValid()) return std::nullopt;
  return combination;
}

// Mixes the same two fields that operator== compares, so equal combinations hash alike.
size_t qHash(const KeyCombination& combination, size_t seed) {
  return qHashMulti(seed, combination.key, combination.modifiers.toInt());
}

}  // namespace orvixel
