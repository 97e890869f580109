/*
 * Lays out the editor's content and slides the backdrop panel in and out as the model's flag
 * changes. The constructor builds the fixed column, connects to the flag's signal and then applies
 * its current value through the same method the signal uses. That method swaps the panel pointers
 * immediately and leaves any motion to an animation owned by the panel itself. A panel sliding out
 * and a new one sliding in can therefore exist together without sharing state.
 */
#include "Orvixel/editor-window/EditorView.h"

#include "Orvixel/editor-window/BackdropPanel.h"
#include "Orvixel/editor-window/BottomBar.h"
#include "Orvixel/editor-window/CanvasScrollView.h"
#include "Orvixel/editor/EditorModel.h"

#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace orvixel {
namespace {

constexpr int kMinimumHeight = 420;
constexpr int kPanelSlideMs = 150;

// Shared by every EditorView, not kept per window.
bool panelAnimated = true;

// The standard ease-out timing curve: quick at first, settling gently.
QEasingCurve easeOut() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  return curve;
}

QFrame* divider(QFrame::Shape shape) {
  auto* line = new QFrame;
  line->setFrameShape(shape);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

}  // namespace

// The panel starts without a parent; inserting it into the view's row gives it one.
QWidget* makeBackdropPanel(EditorModel& model) {
  return new BackdropPanel(model);
}

EditorView::EditorView(EditorModel& model, EditorController& controller, QWidget* parent)
    : QWidget(parent), model_(model) {
  setMinimumHeight(kMinimumHeight);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  scroll_ = new CanvasScrollView(model, this);
  bar_ = new BottomBar(model, controller, this);
  column->addWidget(scroll_, 1);
  column->addWidget(divider(QFrame::HLine));
  column->addWidget(bar_);
  row_->addLayout(column, 1);
  connect(&model_, &EditorModel::showBackdropPanelChanged, this,
          [this](bool show) { showBackdropPanel(show); });
  showBackdropPanel(model_.showBackdropPanel());
}

void EditorView::setPanelAnimated(bool animated) {
  panelAnimated = animated;
}

// The model's flag is the truth: the panel is made or let go at once, and only its width follows
// on the clock while the window is on screen.
void EditorView::showBackdropPanel(bool show) {
  // A repeated signal changes nothing, because the panel pointer itself records whether the panel
  // is shown.
  if (show == bool(panel_)) return;
  // The view is not yet visible when its constructor calls this, so a panel wanted from the start
  // appears at full width.
  const bool slide = panelAnimated && isVisible();
  if (!show) {
    // Guarded copies outlive the cleared members and turn null if the view's destruction removes
    // the widgets first, which makes the later deletes harmless.
    QPointer<QWidget> panel = panel_.data(), line = panelDivider_.data();
    panel_ = nullptr;
    panelDivider_ = nullptr;
    const auto remove = [panel, line] {
      delete panel.data();
      delete line.data();
    };
    if (!slide) return remove();
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A minimum width wins over a smaller maximum, so leaving it set would keep the panel from
    // shrinking.
    panel->setMinimumWidth(0);
    slidePanel(panel, panel->width(), 0, remove);
    return;
  }
  QWidget* panel = makeBackdropPanel(model_);
  if (!panel) return;
  panel_ = panel;
  panelDivider_ = divider(QFrame::VLine);
  // Both go in at index 0, the divider first, which leaves the order panel, divider, column.
  row_->insertWidget(0, panelDivider_);
  row_->insertWidget(0, panel_);
  if (slide) {
    // The panel's own minimum is the width to slide to; it is read before being zeroed and put
    // back when the slide ends.
    const int width = panel->minimumWidth();
    panel->setMinimumWidth(0);
    slidePanel(panel, 0, width, [panel = QPointer<QWidget>(panel), width] {
      if (panel) panel->setMinimumWidth(width);
    });
  }
  panelDivider_->show();
  panel_->show();
}

void EditorView::slidePanel(QWidget* panel, int from, int to, std::function<void()> done) {
  auto* animation = new QVariantAnimation(panel);
  animation->setObjectName(QStringLiteral("panelSlide"));
  animation->setDuration(kPanelSlideMs);
  animation->setEasingCurve(easeOut());
  animation->setStartValue(from);
  animation->setEndValue(to);
  // Applied before the first tick, so a panel sliding in is not laid out at full width when it is
  // shown.
  panel->setMaximumWidth(from);
  connect(animation, &QVariantAnimation::valueChanged, panel,
          [panel](const QVariant& width) { panel->setMaximumWidth(width.toInt()); });
  connect(animation, &QVariantAnimation::finished, this, std::move(done));
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace orvixel
