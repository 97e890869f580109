#include "Orvixel/editor-window/EditorView.h"

#include "Orvixel/editor-window/BackdropPanel.h"
#include "Orvixel/editor-window/BottomBar.h"
#include "Orvixel/editor-window/CanvasScrollView.h"
#include "Orvixel/editor/EditorModel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace orvixel {
namespace {

constexpr int kMinimumHeight = 420;

QFrame* divider(QFrame::Shape shape) {
  auto* line = new QFrame;
  line->setFrameShape(shape);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

}  // namespace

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

void EditorView::showBackdropPanel(bool show) {
  if (show == bool(panel_)) return;
  if (!show) {
    delete panel_.data();
    delete panelDivider_.data();
    return;
  }
  QWidget* panel = makeBackdropPanel(model_);
  if (!panel) return;
  panel_ = panel;
  panelDivider_ = divider(QFrame::VLine);
  row_->insertWidget(0, panelDivider_);
  row_->insertWidget(0, panel_);
  panelDivider_->show();
  panel_->show();
}

}  // namespace orvixel
