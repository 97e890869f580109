#pragma once

#include <QPointer>
#include <QWidget>

class QHBoxLayout;

namespace orvixel {

class BottomBar;
class CanvasScrollView;
class EditorController;
class EditorModel;

// The backdrop panel for `model`, made each time it is shown.
QWidget* makeBackdropPanel(EditorModel& model);

// The content of an editor window: the backdrop panel on the leading side while the model asks
// for it, then a column of the zoomable canvas above the bottom bar. Main thread.
class EditorView final : public QWidget {
  Q_OBJECT

 public:
  EditorView(EditorModel& model, EditorController& controller, QWidget* parent = nullptr);

  CanvasScrollView* scrollView() const { return scroll_; }
  BottomBar* bottomBar() const { return bar_; }
  // The panel while shown, else null.
  QWidget* backdropPanel() const { return panel_; }

 private:
  void showBackdropPanel(bool show);

  EditorModel& model_;
  QHBoxLayout* row_ = nullptr;
  CanvasScrollView* scroll_ = nullptr;
  BottomBar* bar_ = nullptr;
  QPointer<QWidget> panel_;
  QPointer<QWidget> panelDivider_;
};

}  // namespace orvixel
