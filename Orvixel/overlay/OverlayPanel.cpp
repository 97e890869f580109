#include "Orvixel/overlay/OverlayPanel.h"

#include "Orvixel/overlay/OverlayView.h"
#include "Orvixel/overlay/SelectionOverlay.h"
#include "platform/ui/PanelSystem.h"

#include <QKeyEvent>
#include <QWindow>

namespace orvixel {
namespace {

// A panel at the overlay's level that, unlike the others, takes the keyboard focus.
Qt::WindowFlags overlayFlags() {
  return panelSystem().windowFlags(PanelLevel::Overlay, false) & ~Qt::WindowDoesNotAcceptFocus;
}

}  // namespace

OverlayPanel::OverlayPanel(SelectionOverlay* overlay, bool translucent)
    : QWidget(nullptr, overlayFlags()), overlay_(overlay) {
  if (translucent) setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_NoSystemBackground);
  setMouseTracking(true);
  view_ = new OverlayView(overlay, this);
  // The native window exists from the start, so showing a panel only maps it.
  create();
  if (QWindow* window = windowHandle()) window->installEventFilter(this);
}

bool OverlayPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed())
    exposed_ = true;
  if (event->type() == QEvent::KeyPress && overlay_ &&
      overlay_->inlineKeyDown(static_cast<QKeyEvent*>(event)))
    return true;
  return QWidget::eventFilter(watched, event);
}

void OverlayPanel::showEvent(QShowEvent* event) {
  exposed_ = false;
  QWidget::showEvent(event);
}

void OverlayPanel::hideEvent(QHideEvent* event) {
  exposed_ = false;
  QWidget::hideEvent(event);
}

void OverlayPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  view_->setGeometry(rect());
}

}  // namespace orvixel
