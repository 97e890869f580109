/*
 * Shows a window while the screen can't be captured and turns it into a restart offer once it can.
 * A timer drives poll, which re-reads access, publishes it to AppState and rebuilds the content
 * when the answer changed; the request button goes through requestScreenCapture and the same poll.
 * relaunchApp starts a second instance and then quits this one from the event loop. Both halves of
 * the relaunch look first at process-wide hooks and use the Qt calls when those are empty.
 */
#include "Orvixel/app/PermissionWindow.h"

#include "Orvixel/app/AppState.h"
#include "Orvixel/core/Icon.h"
#include "Orvixel/core/Prefs.h"
#include "platform/defaults/Defaults.h"
#include "platform/permissions/Permissions.h"
#include "platform/ui/WindowPresenter.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvixel {
namespace {

constexpr int kWidth = 440;

// Made at the first call and shared by the whole process; an empty function means that relaunchApp
// uses QProcess.
StartDetached& startHook() {
  static StartDetached start;
  return start;
}

std::function<void()>& quitHook() {
  static std::function<void()> quit;
  return quit;
}

bool screenAccess() {
  return permissions().preflight(Permission::ScreenRecording);
}

QLabel* wrapped(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

// At scale 1.0 the font is left alone, so the label goes on inheriting its parent's; any other
// factor multiplies the point size, so 10 pt at 0.9 gives 9 pt.
QLabel* secondary(const QString& text, QWidget* parent, qreal scale = 1.0) {
  QLabel* label = wrapped(text, parent);
  label->setForegroundRole(QPalette::PlaceholderText);
  if (scale != 1.0) {
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
  }
  return label;
}

QWidget* titleRow(QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* text = new QLabel(QStringLiteral("Allow Screen Recording"), row);
  QFont font = text->font();
  font.setPointSizeF(font.pointSizeF() * 1.4);
  font.setBold(true);
  text->setFont(font);
  layout->addWidget(new Icon(QStringLiteral("screen-recording"), 24, row));
  layout->addWidget(text, 1);
  return row;
}

}  // namespace

// Access is read before any widget exists, so a view opened when capture already works starts with
// the restart offer.
PermissionView::PermissionView(QWidget* parent) : QWidget(parent), granted_(screenAccess()) {
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(14);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->addWidget(titleRow(this));

  grantedText_ = wrapped(
      QStringLiteral("Access is granted. Orvixel needs to restart before captures work."), this);
  restart_ = new QPushButton(QStringLiteral("Restart Orvixel"), this);
  connect(restart_, &QPushButton::clicked, this, [] { relaunchApp(); });

  missingText_ = wrapped(QString(), this);
  request_ = new QPushButton(this);
  connect(request_, &QPushButton::clicked, this, &PermissionView::pressRequest);
  hint_ = secondary(
      QStringLiteral("This window updates by itself once Orvixel can capture the screen."), this);

  for (QWidget* w : {static_cast<QWidget*>(grantedText_), static_cast<QWidget*>(restart_),
                     static_cast<QWidget*>(missingText_), static_cast<QWidget*>(request_),
                     static_cast<QWidget*>(hint_)})
    layout->addWidget(w, 0, Qt::AlignLeft);
  // The window width less the two side margins of 24: 440 - 48 = 392. Wrapped labels need a known
  // width before their height can be computed.
  grantedText_->setFixedWidth(kWidth - 48);
  missingText_->setFixedWidth(kWidth - 48);
  hint_->setFixedWidth(kWidth - 48);

  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, &PermissionView::poll);
  timer_.start();
  // Needs all five widgets and the layout in place, so it comes last.
  updateContent();
}

void PermissionView::poll() {
  const bool now = screenAccess();
  // Published before the early return, so AppState gets the value on each tick, even when this
  // view has nothing to redraw.
  AppState::shared().setHasScreenPermission(now);
  if (now == granted_) return;
  granted_ = now;
  updateContent();
}

// poll returns early when access hasn't changed, so updateContent is called here as well; without
// it the hint and the "again" label would not appear after a press that found no access.
void PermissionView::pressRequest() {
  requestScreenCapture();
  opened_ = true;
  poll();
  updateContent();
}

void PermissionView::keyPressEvent(QKeyEvent* event) {
  // Return presses whichever button is shown, as a default button would.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    (granted_ ? restart_ : request_)->click();
    // The event ends here, so the key that pressed the button is not passed on to the parent
    // widget.
    return;
  }
  QWidget::keyPressEvent(event);
}

// Visibility and texts are set first because the final height is measured from them: the layout
// leaves hidden widgets out, so showing the hint or a longer reason makes the window taller.
void PermissionView::updateContent() {
  grantedText_->setVisible(granted_);
  restart_->setVisible(granted_);
  missingText_->setVisible(!granted_);
  request_->setVisible(!granted_);
  hint_->setVisible(!granted_ && opened_);
  const QString reason = permissions().reason(Permission::ScreenRecording);
  missingText_->setText(
      QStringLiteral("Orvixel captures your screen only when you press a capture shortcut.") +
      (reason.isEmpty() ? QString() : QLatin1Char(' ') + reason));
  request_->setText(opened_ ? QStringLiteral("Check Access again")
                            : QStringLiteral("Check Access"));
  (granted_ ? restart_ : request_)->setDefault(true);
  // The presenter fixes the window's size; follow the content as it switches.
  setFixedSize(kWidth, layout()->totalHeightForWidth(kWidth));
}

void showPermissionWindow(const QString& id, const QString& title) {
  WindowPresenter::instance().present(id, title, [] { return new PermissionView; });
}

// The flag is stored before the request is made, so a refused request also counts as asked and
// later calls go straight to the check. The result of that check is dropped; pressRequest reads
// access again through poll.
void requestScreenCapture() {
  const QString key = QString::fromLatin1(key::didRequestScreenCapture);
  if (!defaults().boolValue(key)) {
    defaults().setValue(key, true);
    if (permissions().request(Permission::ScreenRecording)) return;
  }
  // No desktop setting grants capture here; a second look at the display is the route left.
  permissions().preflight(Permission::ScreenRecording);
}

// The start result is ignored on purpose of the order: the quit is queued either way, and the zero
// timer lets the click handler that led here return first.
void relaunchApp() {
  const QString program = QCoreApplication::applicationFilePath();
  const QStringList arguments{QStringLiteral("--replace")};
  if (startHook())
    startHook()(program, arguments);
  else
    QProcess::startDetached(program, arguments);
  // Quit from the event loop, whether or not the new instance started.
  QTimer::singleShot(0, qApp, [] {
    // Looked up when the timer fires, so a hook set after relaunchApp was called still takes
    // effect.
    if (quitHook())
      quitHook()();
    else
      QCoreApplication::quit();
  });
}

void setRelaunchHooks(StartDetached start, std::function<void()> quit) {
  startHook() = std::move(start);
  quitHook() = std::move(quit);
}

}  // namespace orvixel
