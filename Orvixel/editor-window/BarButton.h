#pragma once

#include <QToolButton>

#include <functional>

class QAction;

namespace orvixel {

// The small icon button of the editor's bottom bar: the named icon at 16 points in a frame 20
// points wide; the label is its help text and accessibility label and never shows as text.
// Built over an action, so the action's shortcut and enabled state are the button's.
class BarButton final : public QToolButton {
  Q_OBJECT

 public:
  BarButton(const QString& icon, const QString& label, QAction* action, QWidget* parent = nullptr);

  const QString& iconName() const { return icon_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void paintIcon();

  QString icon_;
};

}  // namespace orvixel
