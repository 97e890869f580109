#pragma once

#include <QWidget>

#include <vector>

class QAction;
class QLabel;
class QToolButton;

namespace orvixel {

class EditorController;
class EditorModel;

// The readout of a magnification: whole percents, halves rounded up (0.7197 reads "72%").
QString magnificationReadout(double magnification);

// The handle from which the committed capture file is dragged into other programs.
class DragHandle final : public QWidget {
  Q_OBJECT

 public:
  DragHandle(EditorController& controller, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  EditorController& controller_;
  QPoint pressedAt_;
  bool pressed_ = false;
};

// The row under the canvas: the zoom menu titled with the magnification, undo and redo, the
// status line, the drag handle, and share, save, copy and upload. Everything in it, shortcuts
// included, is disabled while text is being typed on the canvas. Shows the model and calls the
// controller; keeps no state. Main thread.
class BottomBar final : public QWidget {
  Q_OBJECT

 public:
  BottomBar(EditorModel& model, EditorController& controller, QWidget* parent = nullptr);

  QToolButton* zoomMenu() const { return zoom_; }
  QLabel* statusLabel() const { return status_; }
  DragHandle* dragHandle() const { return drag_; }
  // Every action of the bar (zoom items, undo, redo, share, save, copy, upload).
  const std::vector<QAction*>& actions() const { return actions_; }
  QAction* action(const QString& objectName) const;

 private:
  QAction* makeAction(const QString& name, const QString& text, const QKeySequence& key);
  QToolButton* makeZoomMenu();
  void showMagnification();
  void showStatus();
  void showEditing();

  EditorModel& model_;
  EditorController& controller_;
  QToolButton* zoom_ = nullptr;
  QLabel* status_ = nullptr;
  DragHandle* drag_ = nullptr;
  std::vector<QAction*> actions_;
};

}  // namespace orvixel
