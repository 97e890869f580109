#include "Orvixel/editor-window/Dropdown.h"

#include "Orvixel/core/Icon.h"
#include "Orvixel/editor-window/ControlColors.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace orvixel {
namespace {

// The popover's window: a popup, so that a click anywhere else or Escape closes it.
class Popover : public QFrame {
 public:
  Popover(QWidget* owner, std::function<void()> onClose)
      : QFrame(owner, Qt::Popup), onClose_(std::move(onClose)) {
    setFrameShape(QFrame::StyledPanel);
    // The press that closes the popover must not reach the button under it, or a click on the
    // button would close and reopen it at once.
    setAttribute(Qt::WA_NoMouseReplay);
  }

 protected:
  void hideEvent(QHideEvent* event) override {
    QFrame::hideEvent(event);
    if (onClose_) onClose_();
  }

 private:
  std::function<void()> onClose_;
};

}  // namespace

Dropdown::Dropdown(const QString& help, QWidget* label, QWidget* content, QWidget* parent)
    : QAbstractButton(parent), label_(label), content_(content) {
  setToolTip(help);
  setAccessibleName(help);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(9, 0, 9, 0);
  row->setSpacing(5);
  label_->setParent(this);
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* chevron = new Icon(QStringLiteral("chevron"), 11, this);
  chevron->setColor(secondaryColor(*this));
  chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(label_, 0, Qt::AlignVCenter);
  row->addWidget(chevron, 0, Qt::AlignVCenter);

  popover_ = new Popover(this, [this] { setOpen(false); });
  auto* padding = new QVBoxLayout(popover_);
  padding->setContentsMargins(12, 12, 12, 12);
  padding->addWidget(content_);
  connect(this, &QAbstractButton::clicked, this, [this] { setOpen(!open_); });
}

Dropdown::~Dropdown() {
  // Gone before the button is: closing it then tells no one.
  open_ = false;
  delete popover_;
}

QWidget* Dropdown::popover() const {
  return popover_;
}

QSize Dropdown::sizeHint() const {
  return QSize(layout()->sizeHint().width(), 28);
}

void Dropdown::setOpen(bool open) {
  if (open_ == open) return;
  open_ = open;
  if (open) {
    place();
    popover_->show();
  } else {
    popover_->hide();
  }
  update();
  emit openChanged(open);
}

// Centred below the button, kept on the button's screen.
void Dropdown::place() {
  popover_->adjustSize();
  const QSize size = popover_->sizeHint();
  const QPoint bottom = mapToGlobal(QPoint(width() / 2, height()));
  QPoint origin(bottom.x() - size.width() / 2, bottom.y() + 4);
  if (const QScreen* s = screen()) {
    const QRect area = s->availableGeometry();
    origin.setX(
        std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() - size.width())));
  }
  popover_->move(origin);
}

void Dropdown::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawBox(painter, rect(), open_, *this);
}

void Dropdown::hideEvent(QHideEvent* event) {
  QAbstractButton::hideEvent(event);
  // Shown anew, a dropdown starts closed.
  setOpen(false);
}

}  // namespace orvixel
