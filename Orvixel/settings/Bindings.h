#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QObject;

namespace orvixel::settings {

// The value under `key`, or `fallback` while the key holds nothing.
QVariant storedValue(const QString& key, const QVariant& fallback);

// Runs `refresh` now and again whenever one of `keys` changes in the defaults, for as long as
// `owner` lives, so a control follows a change made elsewhere (another pane, the file edited by
// hand).
void followKeys(QObject* owner, const QStringList& keys, std::function<void()> refresh);

// The toggle shows the Boolean under `key` (or `fallback`) and stores every change the user
// makes at once.
void bindToggle(QCheckBox* toggle, const QString& key, bool fallback);

using Choices = std::vector<std::pair<QString, QVariant>>;

// Fills the picker with the choices (label, stored value). It selects the choice whose value is
// stored under `key` (or `fallback`), and none for a value that is not among them; choosing an
// entry stores its value. A stored value is compared by its text, so 5 matches "5".
void bindChoice(QComboBox* picker, const QString& key, const Choices& choices,
                const QVariant& fallback);
// A new toggle or picker, named after its key, bound as above.
QCheckBox* boundToggle(const QString& title, const QString& key, bool fallback);
QComboBox* boundPicker(const QString& key, const Choices& choices, const QVariant& fallback);

// Selects the choice matching the stored value (none when nothing matches).
void showChoice(QComboBox* picker, const QVariant& stored);

// The choices as exclusive buttons, each named after its stored value: radio buttons one under
// the other, or a segmented row of toggle buttons. The stored value's button is checked (none
// for a value that is not among them); pressing one stores its value.
enum class ButtonChoiceStyle { radio, segmented };
QWidget* boundButtons(const QString& key, const Choices& choices, const QVariant& fallback,
                      ButtonChoiceStyle style);

}  // namespace orvixel::settings
