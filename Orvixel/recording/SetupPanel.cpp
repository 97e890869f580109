/*
 * A frameless top-level window that asks to stay above others and holds one SetupView, which each
 * resize stretches over the whole window.
 */
#include "Orvixel/recording/SetupPanel.h"

#include "Orvixel/recording/SetupView.h"

namespace orvixel {

SetupPanel::SetupPanel(RecordingSetupModel& model, bool translucent, QImage backdrop)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::Tool | Qt::NoDropShadowWindowHint) {
  if (translucent) setAttribute(Qt::WA_TranslucentBackground);
  // Qt then fills in no background of its own before the window is painted.
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  view_ = new SetupView(model, std::move(backdrop), this);
}

void SetupPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  view_->setGeometry(rect());
}

}  // namespace orvixel
