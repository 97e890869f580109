/*
 * Builds the editor's bottom row and keeps it in step with the model. The constructor makes the
 * widgets and actions, connects the actions to undo and redo, the model's zoom handler or a
 * controller method, and then ties three model signals to the show methods, which read the model
 * afresh. makeAction enters each action in one list, which action() searches by object name and
 * showEditing() switches on and off. The drag handle works apart from this: it watches the mouse
 * and asks the controller to start a drag.
 */
#include "Orvixel/editor-window/BottomBar.h"

#include "Orvixel/core/Icon.h"
#include "Orvixel/editor-window/BarButton.h"
#include "Orvixel/editor-window/EditorController.h"
#include "Orvixel/editor/EditorModel.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <cmath>

namespace orvixel {
namespace {

constexpr int kSpacing = 6;
constexpr int kStatusWidth = 360;
constexpr int kHandleIcon = 15;
constexpr int kHandlePadX = 12, kHandlePadY = 5, kHandleRadius = 6;

using Zoom = EditorModel::ZoomCommand;

}  // namespace

// floor does the rounding and lround merely converts to an integer: 0.7197 gives 71.97 + 0.5 =
// 72.47, so 72. For 0.475 the tolerance lifts the sum to 48, where it would otherwise fall just
// short and read 47.
QString magnificationReadout(double magnification) {
  // A hair of tolerance: 0.475 × 100 is 47.4999… in binary.
  const long percent = std::lround(std::floor(magnification * 100 + 0.5 + 1e-9));
  return QString::number(percent) + QLatin1Char('%');
}

// ---- Drag handle ------------------------------------------------------------------------------

DragHandle::DragHandle(EditorController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
  setToolTip(QStringLiteral("Drag the annotated image into another app"));
  setAccessibleName(QStringLiteral("Drag me"));
  setCursor(Qt::OpenHandCursor);
}

// Padding, icon, a gap of 4 and the text add up to 43 plus the text's width. The height is at
// least 25, more when the font is taller than the icon. paintEvent places the icon and text by the
// same constants.
QSize DragHandle::sizeHint() const {
  const QFontMetrics metrics(font());
  const int text = metrics.horizontalAdvance(QStringLiteral("Drag me"));
  return {kHandlePadX * 2 + kHandleIcon + 4 + text,
          kHandlePadY * 2 + std::max(kHandleIcon, metrics.height())};
}

void DragHandle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  box.addRoundedRect(QRectF(rect()), kHandleRadius, kHandleRadius);
  QColor fill = palette().color(QPalette::WindowText);
  fill.setAlphaF(isEnabled() ? 0.1 : 0.05);
  painter.fillPath(box, fill);
  const QColor ink =
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
  const QPixmap icon = iconPixmap(QStringLiteral("drag"), kHandleIcon, ink, devicePixelRatioF());
  const int y = (height() - kHandleIcon) / 2;
  painter.drawPixmap(QPoint(kHandlePadX, y), icon);
  painter.setPen(ink);
  painter.drawText(QRect(kHandlePadX + kHandleIcon + 4, 0, width(), height()),
                   Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Drag me"));
}

void DragHandle::mousePressEvent(QMouseEvent* event) {
  // The flag is overwritten at each press, so a left press arms the handle and a press of another
  // button disarms it.
  pressed_ = event->button() == Qt::LeftButton;
  pressedAt_ = event->position().toPoint();
}

void DragHandle::mouseMoveEvent(QMouseEvent* event) {
  // No release handler clears pressed_, so it stays true after a plain click. Checking the held
  // buttons keeps a later move without the left button from starting a drag.
  if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
  // Short moves leave the handle armed. The distance is measured from the press, not from the last
  // move, so a slow drag still reaches the threshold.
  if ((event->position().toPoint() - pressedAt_).manhattanLength() <
      QApplication::startDragDistance())
    return;
  // Cleared before the drag starts, so one press starts at most one drag.
  pressed_ = false;
  controller_.dragOut(this);
}

// ---- Bottom bar -------------------------------------------------------------------------------

BottomBar::BottomBar(EditorModel& model, EditorController& controller, QWidget* parent)
    : QWidget(parent), model_(model), controller_(controller) {
  auto* row = new QHBoxLayout(this);
  row->setSpacing(kSpacing);
  row->setContentsMargins(10, 7, 10, 7);

  zoom_ = makeZoomMenu();
  row->addWidget(zoom_);
  QAction* undo = makeAction(QStringLiteral("undo"), QStringLiteral("Undo (Ctrl+Z)"),
                             QKeySequence(Qt::CTRL | Qt::Key_Z));
  connect(undo, &QAction::triggered, this, [this] { model_.undo().undo(); });
  auto* undoButton = new BarButton(QStringLiteral("undo"), undo->text(), undo, this);
  // BarButton took the whole label as the accessible name; this replaces it with the bare command,
  // without the shortcut.
  undoButton->setAccessibleName(QStringLiteral("Undo"));
  row->addWidget(undoButton);
  QAction* redo = makeAction(QStringLiteral("redo"), QStringLiteral("Redo (Ctrl+Shift+Z)"),
                             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  connect(redo, &QAction::triggered, this, [this] { model_.undo().redo(); });
  auto* redoButton = new BarButton(QStringLiteral("redo"), redo->text(), redo, this);
  redoButton->setAccessibleName(QStringLiteral("Redo"));
  row->addWidget(redoButton);

  status_ = new QLabel(this);
  status_->setContentsMargins(kSpacing, 0, 0, 0);
  status_->setWordWrap(false);
  status_->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(status_);

  // The equal stretches on both sides centre the handle in the space left between the status line
  // and the trailing buttons, not in the whole bar.
  row->addStretch(1);
  drag_ = new DragHandle(controller, this);
  row->addWidget(drag_);
  row->addStretch(1);

  struct Trailing {
    const char* icon;
    const char* label;
    QKeySequence key;
    void (EditorController::*run)();
  };
  const Trailing trailing[] = {
      {"share", "Share", {}, &EditorController::share},
      {"save", "Save to the save folder (Ctrl+S)", QKeySequence(Qt::CTRL | Qt::Key_S),
       &EditorController::save},
      {"copy", "Copy the image (Ctrl+C)", QKeySequence(Qt::CTRL | Qt::Key_C),
       &EditorController::copy},
      {"upload", "Upload (Ctrl+U)", QKeySequence(Qt::CTRL | Qt::Key_U), &EditorController::upload},
  };
  for (const Trailing& item : trailing) {
    QAction* action =
        makeAction(QString::fromLatin1(item.icon), QString::fromLatin1(item.label), item.key);
    // The member pointer is copied into the handler because the table is a local array that is
    // gone once the constructor returns.
    const auto run = item.run;
    connect(action, &QAction::triggered, this, [this, run] { (controller_.*run)(); });
    row->addWidget(new BarButton(QString::fromLatin1(item.icon), action->text(), action, this));
  }

  connect(&model_, &EditorModel::magnificationChanged, this, [this] { showMagnification(); });
  connect(&model_, &EditorModel::statusChanged, this, [this] { showStatus(); });
  connect(&model_, &EditorModel::isEditingTextChanged, this, [this] { showEditing(); });
  // The signals report later changes, so the first display is made by hand. The widgets these
  // methods touch must exist by now.
  showMagnification();
  showStatus();
  showEditing();
}

QAction* BottomBar::makeAction(const QString& name, const QString& text, const QKeySequence& key) {
  auto* action = new QAction(text, this);
  action->setObjectName(name);
  if (!key.isEmpty()) action->setShortcut(key);
  // Reachable by shortcut anywhere in the window, as long as the bar is enabled.
  addAction(action);
  // An action made without this list would not be found by action() and would stay enabled while
  // text is edited. The bar owns the actions as their parent; the list just points to them.
  actions_.push_back(action);
  return action;
}

QAction* BottomBar::action(const QString& objectName) const {
  for (QAction* action : actions_)
    if (action->objectName() == objectName) return action;
  // Null when no action has that object name, so callers must check.
  return nullptr;
}

QToolButton* BottomBar::makeZoomMenu() {
  auto* button = new QToolButton(this);
  button->setPopupMode(QToolButton::InstantPopup);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // setMenu does not take ownership, so the menu is made a child of the button.
  auto* menu = new QMenu(button);
  struct Item {
    const char* name;
    const char* text;
    QKeySequence key;
    Zoom command;
  };
  const Item items[] = {
      {"fit", "Zoom to Fit", QKeySequence(Qt::CTRL | Qt::Key_9), Zoom::fit},
      {"actual", "Actual Size", QKeySequence(Qt::CTRL | Qt::Key_0), Zoom::actual},
      {"zoomIn", "Zoom In", QKeySequence(Qt::CTRL | Qt::Key_Equal), Zoom::zoomIn},
      {"zoomOut", "Zoom Out", QKeySequence(Qt::CTRL | Qt::Key_Minus), Zoom::zoomOut},
  };
  for (const Item& item : items) {
    QAction* action =
        makeAction(QString::fromLatin1(item.name), QString::fromLatin1(item.text), item.key);
    const Zoom command = item.command;
    connect(action, &QAction::triggered, this, [this, command] {
      // The handler is empty until a view installs one; until then the command does nothing.
      if (model_.zoom) model_.zoom(command);
    });
    // The same action sits in both the bar and the menu, so its shortcut does not depend on the
    // menu being open.
    menu->addAction(action);
  }
  button->setMenu(menu);
  return button;
}

void BottomBar::showMagnification() {
  zoom_->setText(magnificationReadout(model_.magnification()));
}

void BottomBar::showStatus() {
  const std::optional<QString> status = model_.status();
  // No status hides the label; a status that is an empty string keeps it visible but blank.
  status_->setVisible(status.has_value());
  const QString text = status.value_or(QString());
  // One line: a long text is cut with an ellipsis rather than wrapped.
  status_->setText(status_->fontMetrics().elidedText(text, Qt::ElideRight, kStatusWidth));
  // The tooltip holds the full text, since the label may show a cut one.
  status_->setToolTip(text);
}

void BottomBar::showEditing() {
  const bool editing = model_.isEditingText();
  setEnabled(!editing);
  // Each action has an enabled flag of its own, and the zoom items also belong to the menu, so
  // disabling the bar alone is not enough.
  for (QAction* action : actions_) action->setEnabled(!editing);
}

}  // namespace orvixel
