#include "platform/ui/FloatingPanel.h"

#include "platform/ui/PanelSystem.h"

#include <QApplication>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <limits>

namespace orvixel {
namespace {

QList<FloatingPanel*>& panels() {
  static QList<FloatingPanel*> list;
  return list;
}

quint64 nextSerial() {
  static quint64 serial = 0;
  return ++serial;
}

QList<FloatingPanel*>& lastStack() {
  static QList<FloatingPanel*> list;
  return list;
}

Qt::WindowFlags flagsFor(PanelLevel level, bool clickThrough) {
  return panelSystem().windowFlags(level, clickThrough);
}

}  // namespace

FloatingPanel::FloatingPanel(PanelLevel level, QWidget* parent)
    : QWidget(parent, flagsFor(level, false)), level_(level) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_X11DoNotAcceptFocus);
  setAttribute(Qt::WA_DeleteOnClose, false);
  setAttribute(Qt::WA_TranslucentBackground, compositorRunning());
  setFocusPolicy(Qt::NoFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  panels().append(this);
}

FloatingPanel::~FloatingPanel() {
  panels().removeAll(this);
  lastStack().removeAll(this);
}

void FloatingPanel::setLevel(PanelLevel level) {
  if (level == level_) return;
  level_ = level;
  const bool visible = isVisible();
  setWindowFlags(flagsFor(level_, clickThrough_));
  if (visible) orderFront();
}

void FloatingPanel::setClickThrough(bool on) {
  if (on == clickThrough_) return;
  clickThrough_ = on;
  setAttribute(Qt::WA_TransparentForMouseEvents, on);
  // Changing the flags of the QWidget would hide and re-create the window; the input shape of a
  // live window can be changed in place.
  overrideWindowFlags(flagsFor(level_, on));
  if (QWindow* window = windowHandle()) window->setFlag(Qt::WindowTransparentForInput, on);
}

void FloatingPanel::setInputRegion(const QRegion& region) {
  inputRegion_ = region;
  applyInputRegion();
}

void FloatingPanel::applyInputRegion() {
  QWindow* window = windowHandle();
  if (!window || !window->handle() || clickThrough_) return;
  const qreal dpr = devicePixelRatioF();
  panelSystem().setInputRegion(*window, QTransform::fromScale(dpr, dpr).map(inputRegion_));
}

void FloatingPanel::setCornerRadius(qreal radius) {
  cornerRadius_ = std::max<qreal>(0, radius);
  applyShape();
}

void FloatingPanel::setContent(QWidget* content) {
  if (content_ == content) return;
  if (content_) {
    // Out of the layout at once, so the panel's size hint is the new content's right away.
    layout()->removeWidget(content_);
    content_->hide();
    content_->deleteLater();
  }
  content_ = content;
  if (content) {
    content->setParent(this);
    layout()->addWidget(content);
    content->show();
  }
}

void FloatingPanel::orderFront() {
  frontSerial_ = nextSerial();
  if (!isVisible()) show();
  restackAll();
}

void FloatingPanel::orderOut() {
  hide();
}

bool FloatingPanel::compositorRunning() {
  return panelSystem().compositorRunning();
}

QList<FloatingPanel*> FloatingPanel::stackingOrder() {
  QList<FloatingPanel*> visible;
  for (FloatingPanel* panel : lastStack())
    if (panel->isVisible()) visible << panel;
  return visible;
}

void FloatingPanel::restackAll() {
  struct Entry {
    QWidget* window;
    int level;
    quint64 serial;
  };
  QList<Entry> order;
  for (FloatingPanel* panel : panels())
    if (panel->isVisible()) order.push_back({panel, int(panel->level_), panel->frontSerial_});
  // Our other windows that float outside the window manager (a selection overlay of its own,
  // menus, tool tips) take part too, or raising a panel would cover them.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->isVisible() || qobject_cast<FloatingPanel*>(widget)) continue;
    const Qt::WindowFlags flags = widget->windowFlags();
    const Qt::WindowType type = widget->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip)
      order.push_back({widget, std::numeric_limits<int>::max(), 0});
    else if (flags.testFlag(Qt::X11BypassWindowManagerHint))
      order.push_back({widget, int(PanelLevel::Overlay), 0});
  }
  std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
    if (a.level != b.level) return a.level < b.level;
    return a.serial < b.serial;
  });
  QList<QWidget*> windows;
  QList<FloatingPanel*> ours;
  for (const Entry& entry : order) {
    windows << entry.window;
    if (auto* panel = qobject_cast<FloatingPanel*>(entry.window)) ours << panel;
  }
  lastStack() = ours;
  panelSystem().restack(windows);
}

void FloatingPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyShape();
}

bool FloatingPanel::eventFilter(QObject* watched, QEvent* event) {
  // The window manager stacks a newly mapped window on top of its layer, and raises a window
  // that is clicked: put our level order back each time.
  if (watched == windowHandle() &&
      ((event->type() == QEvent::Expose && windowHandle()->isExposed()) ||
       event->type() == QEvent::MouseButtonPress))
    QMetaObject::invokeMethod(this, &FloatingPanel::restackAll, Qt::QueuedConnection);
  return QWidget::eventFilter(watched, event);
}

void FloatingPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (frontSerial_ == 0) frontSerial_ = nextSerial();
  if (QWindow* window = windowHandle()) {
    if (window != filteredWindow_) {
      window->installEventFilter(this);
      filteredWindow_ = window;
    }
    panelSystem().preparePanel(*window, level_);
  }
  applyShape();
  // A new native window starts with the whole of it taking the mouse.
  if (!inputRegion_.isEmpty()) applyInputRegion();
}

void FloatingPanel::applyShape() {
  if (testAttribute(Qt::WA_TranslucentBackground) || cornerRadius_ <= 0) {
    clearMask();
    return;
  }
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

}  // namespace orvixel
