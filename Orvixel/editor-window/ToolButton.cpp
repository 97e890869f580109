/*
 * Draws the tool buttons and lines them up in a group that reports a click as a chosen tool. A
 * click does not move the highlight: the group only emits the signal, and the tint follows once
 * ToolGroup::setCurrent is called and passes the tool on to its buttons.
 */
#include "Orvixel/editor-window/ToolButton.h"

#include "Orvixel/core/Icon.h"
#include "Orvixel/editor-window/ControlColors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace orvixel {

ToolButton::ToolButton(Tool tool, QWidget* parent) : QAbstractButton(parent), tool_(tool) {
  setToolTip(toolLabel(tool) + QStringLiteral(" (") + toolShortcut(tool).toUpper() +
             QStringLiteral(")"));
  setAccessibleName(toolLabel(tool));
  setFixedSize(sizeHint());
  setFocusPolicy(Qt::TabFocus);
}

void ToolButton::setCurrent(bool current) {
  if (current_ == current) return;
  current_ = current;
  update();
}

void ToolButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The current tool keeps its stronger tint of 0.18 even while pressed; 0.1 shows only when
  // another button is held down.
  if (current_ || isDown()) {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(path, primaryColor(*this, current_ ? 0.18 : 0.1));
  }
  const QPixmap icon =
      iconPixmap(toolIconName(tool_), 18, primaryColor(*this), devicePixelRatioF());
  // Centres the icon: in the 30 × 26 frame it lands at (6, 4).
  if (!icon.isNull())
    painter.drawPixmap(QPointF((width() - 18) / 2.0, (height() - 18) / 2.0), icon);
}

ToolGroup::ToolGroup(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(3, 3, 3, 3);
  row->setSpacing(0);
  for (Tool tool : allTools()) {
    // With no crop button here, setCurrent(Tool::crop) leaves the whole group untinted.
    if (tool == Tool::crop) continue;
    auto* button = new ToolButton(tool, this);
    connect(button, &QAbstractButton::clicked, this, [this, tool] { emit chosen(tool); });
    row->addWidget(button, 0, Qt::AlignVCenter);
    buttons_.push_back(button);
  }
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToolGroup::setCurrent(Tool tool) {
  for (ToolButton* button : buttons_) button->setCurrent(button->tool() == tool);
}

void ToolGroup::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 9, 9);
  painter.fillPath(path, primaryColor(*this, 0.06));
}

}  // namespace orvixel
