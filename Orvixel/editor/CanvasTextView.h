#pragma once

#include <QTextEdit>

#include <functional>

namespace orvixel {

// The plain-text field laid over a text annotation while it is typed. Escape ends the editing
// (keeping the text); Return inserts a line break; input methods work through Qt's own.
class CanvasTextView final : public QTextEdit {
  Q_OBJECT

 public:
  explicit CanvasTextView(QWidget* parent);

  std::function<void()> onEscape;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace orvixel
