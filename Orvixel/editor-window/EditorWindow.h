#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QSize>

class QPushButton;

namespace orvixel {

class EditorController;
class EditorModel;
class EditorView;

// The tool row of the toolbar for `model`, calling `controller` for what it adds.
QWidget* makeToolsRow(EditorModel& model, EditorController& controller);

// The editor window of one controller: titled "Annotate" (the title itself is not shown), known
// to the taskbar rule as "editor", a toolbar holding the tool row, a flexible space and the
// "Save as…" and "Done" buttons, and the editor view as its content. Closing it hands over to the
// controller, which commits and lets it go. Main thread.
class EditorWindow final : public QMainWindow {
  Q_OBJECT

 public:
  EditorWindow(EditorController& controller, double minimumContentWidth);

  EditorView* view() const { return view_; }
  QPushButton* saveAsButton() const { return saveAs_; }
  QPushButton* doneButton() const { return done_; }
  // Floats the window above other programs' windows, or gives it the normal level.
  void setKeptOnTop(bool onTop);
  bool isKeptOnTop() const;
  // Where a menu of `size` opens at the share button, in global coordinates.
  QPoint shareMenuPosition(const QSize& size) const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildToolbar();

  EditorController& controller_;
  EditorView* view_ = nullptr;
  QPushButton* saveAs_ = nullptr;
  QPushButton* done_ = nullptr;
};

}  // namespace orvixel
