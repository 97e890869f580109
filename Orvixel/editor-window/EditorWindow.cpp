/*
 * Assembles the editor's window around its controller and turns clicks, shortcuts and closing into
 * calls on it. The toolbar and the view are built once in the constructor from the controller's
 * model, so the controller must already have one. The window decides nothing about saving: each
 * button shares its controller call with a keyboard shortcut.
 */
#include "Orvixel/editor-window/EditorWindow.h"

#include "Orvixel/core/WindowIdentifier.h"
#include "Orvixel/editor-window/EditorController.h"
#include "Orvixel/editor-window/EditorView.h"
#include "Orvixel/editor-window/ToolbarRow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QToolBar>

namespace orvixel {
namespace {

constexpr int kMinimumContentHeight = 420;
// The share button's place, measured from the content's right and bottom edges.
constexpr int kShareFromRight = 170, kShareFromBottom = 6, kShareSide = 30;

// Takes up the toolbar's spare width, which pushes the buttons after it to the far end.
QWidget* flexibleSpace() {
  auto* space = new QWidget;
  space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return space;
}

}  // namespace

QWidget* makeToolsRow(EditorModel& model, EditorController& controller) {
  auto* row = new ToolbarRow(model, controller);
  row->setObjectName(QStringLiteral("tools"));
  return row;
}

EditorWindow::EditorWindow(EditorController& controller, double minimumContentWidth)
    : controller_(controller) {
  setObjectName(QStringLiteral("editor"));
  setWindowTitle(QStringLiteral("Annotate"));
  setWindowIdentifier(this, QStringLiteral("editor"));
  buildToolbar();
  view_ = new EditorView(controller.model(), controller);
  setCentralWidget(view_);
  // The fraction is dropped, so 820.7 becomes 820.
  setMinimumWidth(int(minimumContentWidth));
  view_->setMinimumHeight(kMinimumContentHeight);
}

void EditorWindow::buildToolbar() {
  auto* toolbar = new QToolBar(this);
  toolbar->setObjectName(QStringLiteral("editor"));
  toolbar->setMovable(false);
  toolbar->setFloatable(false);
  toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // Qt otherwise offers a menu entry that hides a toolbar; hiding the action and preventing the
  // window's context menu keep the user from losing this one.
  toolbar->toggleViewAction()->setVisible(false);
  setContextMenuPolicy(Qt::PreventContextMenu);
  toolbar->addWidget(makeToolsRow(controller_.model(), controller_));
  toolbar->addWidget(flexibleSpace());

  auto* actions = new QWidget;
  actions->setObjectName(QStringLiteral("actions"));
  auto* layout = new QHBoxLayout(actions);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  saveAs_ = new QPushButton(QStringLiteral("Save as…"));
  done_ = new QPushButton(QStringLiteral("Done"));
  // Done borrows the selection colours of the current palette, changing the text along with the
  // background so that the label stays readable on it.
  QPalette accent = done_->palette();
  accent.setColor(QPalette::Button, accent.color(QPalette::Highlight));
  accent.setColor(QPalette::ButtonText, accent.color(QPalette::HighlightedText));
  done_->setPalette(accent);
  done_->setAutoFillBackground(true);
  layout->addWidget(saveAs_);
  layout->addWidget(done_);
  toolbar->addWidget(actions);
  addToolBar(Qt::TopToolBarArea, toolbar);

  connect(saveAs_, &QPushButton::clicked, this, [this] { controller_.saveAsClicked(); });
  connect(done_, &QPushButton::clicked, this, [this] { controller_.doneClicked(); });
  auto* saveAsKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this);
  connect(saveAsKey, &QShortcut::activated, this, [this] { controller_.saveAsClicked(); });
  // Qt treats the main Return key and the keypad's Enter as different keys, so each needs its own
  // shortcut.
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* doneKey = new QShortcut(QKeySequence(Qt::CTRL | key), this);
    connect(doneKey, &QShortcut::activated, this, [this] { controller_.doneClicked(); });
  }
}

void EditorWindow::setKeptOnTop(bool onTop) {
  // Without this check, asking for the level the window already has would still hide and show it
  // again.
  if (isKeptOnTop() == onTop) return;
  // Has to be read before the flag changes, since afterwards the window is hidden either way; a
  // window that was not on screen stays off it.
  const bool shown = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
  // Changing the flags takes the window off the screen.
  if (shown) show();
}

bool EditorWindow::isKeptOnTop() const {
  return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// Places the menu's bottom edge on the button's top edge, with their left edges aligned. In a
// window of 1000 by 600 the button's corner is at 1000 - 170 = 830 and 600 - 6 - 30 = 564, so a
// menu 120 high opens at (830, 444) before the mapping to the screen.
QPoint EditorWindow::shareMenuPosition(const QSize& size) const {
  const QRect button(width() - kShareFromRight, height() - kShareFromBottom - kShareSide,
                     kShareSide, kShareSide);
  return mapToGlobal(QPoint(button.left(), button.top() - size.height()));
}

void EditorWindow::closeEvent(QCloseEvent* event) {
  // Accepted before the controller is told, so the close is not refused here, and nothing in this
  // method uses the window after the handover.
  event->accept();
  controller_.windowWillClose();
}

}  // namespace orvixel
