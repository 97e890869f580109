#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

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
  // The panel while shown, else null; one sliding out is no longer it.
  QWidget* backdropPanel() const { return panel_; }
  // Whether the panel slides in and out (0.15 s, easing out) or appears and goes at once. On by
  // default; tests turn it off so that nothing waits on the clock.
  static void setPanelAnimated(bool animated);

 private:
  void showBackdropPanel(bool show);
  // Animates the widest the panel may be between the two widths, then runs `done`.
  void slidePanel(QWidget* panel, int from, int to, std::function<void()> done);

  EditorModel& model_;
  QHBoxLayout* row_ = nullptr;
  CanvasScrollView* scroll_ = nullptr;
  BottomBar* bar_ = nullptr;
  QPointer<QWidget> panel_;
  QPointer<QWidget> panelDivider_;
};

}  // namespace orvixel
