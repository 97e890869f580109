/*
 * Wraps a single child widget and turns bursts of layout changes into one deferred callback.
 * Layout requests on the host, and layout or resize events of the content seen through the event
 * filter, all end in schedulePlace. The host is sized at construction; afterwards its size changes
 * only when fitToContent or the owner resizes it.
 */
#include "Orvixel/editor/SelfSizingHost.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace orvixel {

SelfSizingHost::SelfSizingHost(QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content) {
  setAttribute(Qt::WA_TranslucentBackground);
  content_->setParent(this);
  content_->move(0, 0);
  content_->installEventFilter(this);
  fitToContent();
}

void SelfSizingHost::fitToContent() {
  const QSize size = content_->sizeHint();
  content_->resize(size);
  resize(size);
}

bool SelfSizingHost::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) schedulePlace();
  return QWidget::event(event);
}

bool SelfSizingHost::eventFilter(QObject* watched, QEvent* event) {
  // The content's own layout settles first; its new size is known by the time place runs.
  if (watched == content_ &&
      (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize))
    schedulePlace();
  return QWidget::eventFilter(watched, event);
}

void SelfSizingHost::schedulePlace() {
  if (scheduled_) return;
  scheduled_ = true;
  QTimer::singleShot(0, this, [self = QPointer<SelfSizingHost>(this)] {
    if (!self) return;
    // Cleared before the callback, so a layout change that `place` causes queues another run.
    self->scheduled_ = false;
    if (self->place) self->place(self);
  });
}

}  // namespace orvixel
