#pragma once

#include "platform/input/KeyMonitor.h"

#include <QObject>
#include <QRectF>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace orvixel {

class FloatingPanel;
class ScreenLock;

// What the keystroke label shows. Setters notify only on a change.
class KeysModel : public QObject {
  Q_OBJECT

 public:
  const QString& text() const { return text_; }
  bool visible() const { return visible_; }
  bool lastWasShortcut() const { return lastWasShortcut_; }
  void setText(const QString& text);
  void setVisible(bool visible);
  void setLastWasShortcut(bool shortcut);

 signals:
  void textChanged(const QString& text);
  void visibleChanged(bool visible);

 private:
  QString text_;
  bool visible_ = false;
  bool lastWasShortcut_ = false;
};

// The label of one key press: the held modifiers in the desktop's own spelling ("Ctrl+"), then
// the key's text. A shortcut is a key with Ctrl, Alt or Meta held, or one of the named keys.
struct KeyLabel {
  QString prefix;
  QString key;
  bool shortcut = false;
  QString text() const { return prefix + key; }
};

// Shows the keys pressed while recording as large white text on a dark rounded label 28 pt
// above the bottom of the recorded area; it fades 1.4 s after the last key. With
// `keysShortcutsOnly` (read once, when made) plain typing shows nothing. Keys typed into our own
// windows, and keys pressed while the screen is locked, are never shown; no key is ever logged or
// kept beyond the label. The monitor lives as long as the display: the workflow makes it when a
// recording starts and drops it when the recording ends. Main thread.
class KeystrokeHUD : public QObject {
  Q_OBJECT

 public:
  struct Sources {
    std::function<std::unique_ptr<KeyMonitor>(KeyMonitor::Handler)> monitor;
    ScreenLock* lock = nullptr;  // not owned; the session's own when empty
  };

  // A display for the recorded rectangle `recorded` (global points), shown with its label hidden;
  // nothing when the desktop gives no access to the keyboard.
  static std::unique_ptr<KeystrokeHUD> make(const QRectF& recorded);
  static std::unique_ptr<KeystrokeHUD> make(const QRectF& recorded, Sources sources);
  ~KeystrokeHUD() override;

  FloatingPanel* panel() const { return panel_.get(); }
  KeysModel& model() { return model_; }
  bool shortcutsOnly() const { return shortcutsOnly_; }

  // The label of a press; none for a key that shows nothing.
  static std::optional<KeyLabel> keyLabel(const KeyPress& press);
  // Puts a label on show (see the rules of shortcutsOnly) and re-arms the hide.
  void showKeystroke(const std::optional<KeyLabel>& label);

  // The panel's frame (global points): 600 × 64, centred on the rectangle, 28 pt above its bottom.
  static QRectF frameFor(const QRectF& recorded);
  static constexpr int kHideMs = 1400;
  static constexpr int kMaxCharacters = 30;

 private:
  KeystrokeHUD(const QRectF& recorded, ScreenLock* lock);
  void onKey(const KeyPress& press);
  void hide();

  KeysModel model_;
  std::unique_ptr<FloatingPanel> panel_;
  std::unique_ptr<KeyMonitor> monitor_;
  std::unique_ptr<ScreenLock> ownLock_;
  ScreenLock* lock_ = nullptr;
  QTimer hide_;
  bool shortcutsOnly_ = true;
};

}  // namespace orvixel
