/*
 * Sets up an icon-only tool button over an action and renders its icon in the palette's text
 * colours. The constructor and every later palette change run paintIcon, which hands the same
 * two-state icon to the action and the button.
 */
#include "Orvixel/editor-window/BarButton.h"

#include "Orvixel/core/Icon.h"

#include <QAction>
#include <QEvent>

namespace orvixel {
namespace {

constexpr int kIconSize = 16;
constexpr int kFrameWidth = 20;

}  // namespace

BarButton::BarButton(const QString& icon, const QString& label, QAction* action, QWidget* parent)
    : QToolButton(parent), icon_(icon) {
  // The tooltip goes on the action first, because setDefaultAction copies the action's properties
  // to the button.
  action->setToolTip(label);
  setDefaultAction(action);
  setAccessibleName(label);
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setIconSize(QSize(kIconSize, kIconSize));
  setMinimumWidth(kFrameWidth + 8);
  paintIcon();
}

// The icon takes the text colour of its surroundings, the disabled one while disabled.
void BarButton::paintIcon() {
  QIcon drawn;
  const qreal ratio = devicePixelRatioF();
  drawn.addPixmap(
      iconPixmap(icon_, kIconSize, palette().color(QPalette::Active, QPalette::ButtonText), ratio),
      QIcon::Normal);
  drawn.addPixmap(iconPixmap(icon_, kIconSize,
                             palette().color(QPalette::Disabled, QPalette::ButtonText), ratio),
                  QIcon::Disabled);
  // The button copies its default action again when that action changes, so an icon set on the
  // button alone could be lost.
  if (defaultAction()) defaultAction()->setIcon(drawn);
  setIcon(drawn);
}

void BarButton::changeEvent(QEvent* event) {
  QToolButton::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) paintIcon();
}

}  // namespace orvixel
