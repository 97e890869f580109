#pragma once

#include "platform/ui/FloatingPanel.h"

#include <functional>

namespace orvixel {

// A floating panel that takes the keyboard while shown (an X keyboard grab, since our panels
// never become active) and reports key presses and primary-button clicks. Modifier keys alone
// are not key presses.
class KeyPanel : public FloatingPanel {
  Q_OBJECT

 public:
  explicit KeyPanel(PanelLevel level, QWidget* parent = nullptr);
  ~KeyPanel() override;

  // Called with the Qt key of every key press (not its repeats).
  std::function<void(int key)> onKey;
  std::function<void()> onClick;

  // Orders the panel front and takes the keyboard.
  void orderFrontTakingKeys();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
};

}  // namespace orvixel
