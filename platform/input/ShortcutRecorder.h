#pragma once

#include "platform/input/GlobalShortcuts.h"

#include <QWidget>

class QPushButton;
class QToolButton;

namespace orvixel {

// The recorder control of one shortcut name: shows the name's combination; a click starts
// listening, the next key with at least one modifier (or a function key) is stored through the
// facility, Escape cancels, Backspace or Delete clears; the clear button clears too. Global
// registrations are suspended while it listens. `changed` follows every stored change.
class ShortcutRecorder : public QWidget {
  Q_OBJECT

 public:
  ShortcutRecorder(ShortcutName name, GlobalShortcuts& facility, QWidget* parent = nullptr);
  ~ShortcutRecorder() override;

  const ShortcutName& name() const { return name_; }
  bool isRecording() const { return recording_; }
  void startRecording();
  void stopRecording();

  // The combination a key press records, with shifted symbols taken back to their key; none
  // for a press that does not make a shortcut (a lone modifier, a printable key without a
  // modifier).
  static std::optional<KeyCombination> combinationFromEvent(const QKeyEvent& event);

 signals:
  void changed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void store(const std::optional<KeyCombination>& combination);
  void updateTexts();

  ShortcutName name_;
  GlobalShortcuts& facility_;
  QPushButton* button_ = nullptr;
  QToolButton* clear_ = nullptr;
  bool recording_ = false;
};

}  // namespace orvixel
