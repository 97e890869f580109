/*
 * Builds the History and Settings windows and keeps the taskbar presence in step with them.
 * openScene and openHistoryWindow go through presentCounted, which shows the window and switches
 * the presence to regular. An event filter on the application notices closes and later calls
 * updateDockIconPolicy, which falls back to accessory when keepsDockIcon accepts no remaining
 * window. The view factories and the taskbar are shared state that the start-up sets through
 * setWindowContents and installWindowCloseObserver.
 */
#include "Orvixel/app/Windows.h"

#include "Orvixel/core/Prefs.h"
#include "platform/defaults/Defaults.h"
#include "platform/ui/Taskbar.h"
#include "platform/ui/WindowPresenter.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace orvixel {
namespace {

struct Contents {
  shell::ViewFactory history;
  shell::ViewFactory settings;
};

Contents& contents() {
  static Contents c;
  return c;
}

// Null until the observer is installed, and null again once the taskbar object is destroyed, so
// users have to test it.
QPointer<Taskbar>& installedTaskbar() {
  static QPointer<Taskbar> taskbar;
  return taskbar;
}

QWidget* placeholder(const QString& text) {
  auto* window = new QWidget();
  auto* layout = new QVBoxLayout(window);
  auto* label = new QLabel(text, window);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  layout->addWidget(label);
  return window;
}

// An empty factory and a factory that returns null both lead to the placeholder, so the result is
// never null.
QWidget* makeContent(const shell::ViewFactory& factory, const QString& missing) {
  QWidget* view = factory ? factory() : nullptr;
  return view ? view : placeholder(missing);
}

QWidget* makeHistoryWindow(const QString& identifier) {
  QWidget* window =
      makeContent(contents().history, QObject::tr("The capture history is not available yet."));
  window->resize(kHistoryWidth, kHistoryHeight);
  setWindowIdentifier(window, identifier);
  return window;
}

// The presenter keeps its windows at their first size; History windows stay resizable.
void keepResizable(QWidget* window) {
  window->setMinimumSize(480, 320);
  window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

// A counted window switches the taskbar presence on as it comes on screen.
void presentCounted(const QString& id, const QString& title, const WindowPresenter::Factory& make,
                    bool resizable) {
  // Asked before present, because afterwards the window would exist in either case. The size
  // limits are therefore lifted only when it is first made.
  const bool existed = WindowPresenter::instance().window(id) != nullptr;
  QWidget* window = WindowPresenter::instance().present(id, title, make);
  if (!window) return;
  if (resizable && !existed) keepResizable(window);
  if (Taskbar* taskbar = installedTaskbar()) {
    taskbar->setPolicy(ActivationPolicy::Regular);
    taskbar->activate(window);
  }
}

class CloseObserver : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Installed on the application, so it sees the events of every object; closes of child widgets
  // are passed over. Returning the base result lets the close go on to its window.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget && widget->isWindow()) {
        // Decide once the close has run: a refused close leaves the window visible, and it
        // then keeps its place.
        QTimer::singleShot(0, qApp, [] { updateDockIconPolicy(nullptr); });
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

bool keepsDockIcon(const QWidget* window, const QWidget* leftOut) {
  if (!window || window == leftOut || !window->isVisible()) return false;
  // The tests below are case-sensitive substring matches, so "history-fallback" would count if it
  // were set as a window identifier. The fallback window gets an empty one instead.
  const QString id = windowIdentifier(window);
  if (id.isEmpty()) return false;
  if (id.contains(QLatin1String(kSettingsScene)) || id.contains(QLatin1String(kHistoryScene)))
    return true;
  if (id == QLatin1String("editor")) return defaults().boolValue(key::annDockIcon);
  return false;
}

// Only ever lowers the presence; raising it is left to presentCounted. The first window that
// counts ends the search.
void updateDockIconPolicy(const QWidget* leftOut) {
  for (const QWidget* window : QApplication::topLevelWidgets())
    if (keepsDockIcon(window, leftOut)) return;
  Taskbar* taskbar = installedTaskbar();
  if (taskbar && taskbar->policy() != ActivationPolicy::Accessory)
    taskbar->setPolicy(ActivationPolicy::Accessory);
}

void installWindowCloseObserver(Taskbar& taskbar) {
  installedTaskbar() = &taskbar;
  // The static initialiser runs once, so repeated calls don't stack filters. It needs an existing
  // QApplication, which also owns the observer.
  static CloseObserver* observer = [] {
    auto* o = new CloseObserver(qApp);
    qApp->installEventFilter(o);
    return o;
  }();
  Q_UNUSED(observer);
}

// Affects only windows built afterwards, since the factories are read when a window is made.
void setWindowContents(shell::ViewFactory history, shell::ViewFactory settings) {
  contents() = Contents{std::move(history), std::move(settings)};
}

// An identifier that matches neither scene does nothing. "Settings" and "settings" both open one
// window: the lower-case text is its key with the presenter, the capitalised one the identifier
// that keepsDockIcon looks for.
void openScene(const QString& id) {
  if (id == QLatin1String(kHistoryScene)) {
    presentCounted(
        id, QObject::tr("History"), [] { return makeHistoryWindow(kHistoryScene); }, true);
  } else if (id.compare(QLatin1String("settings"), Qt::CaseInsensitive) == 0) {
    presentCounted(
        QStringLiteral("settings"), QObject::tr("Orvixel Settings"),
        [] {
          QWidget* window =
              makeContent(contents().settings, QObject::tr("The settings are not available yet."));
          setWindowIdentifier(window, kSettingsScene);
          return window;
        },
        false);
  }
}

void openHistoryWindow() {
  if (const OpenWindowAction open = savedOpenWindowAction()) {
    open(QString::fromLatin1(kHistoryScene));
    return;
  }
  // Kept by the presenter under its own name and without a window identifier, so it never keeps
  // the taskbar presence by itself.
  presentCounted(
      kHistoryFallback, QObject::tr("History"), [] { return makeHistoryWindow(QString()); }, true);
}

void openSettingsWindow() {
  openScene(QStringLiteral("settings"));
}

bool hasVisibleWindow() {
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    // The type is compared whole, so tool windows and popups, which have types of their own, are
    // left out.
    const Qt::WindowType type = window->windowType();
    if (window->isVisible() && (type == Qt::Window || type == Qt::Dialog)) return true;
  }
  return false;
}

}  // namespace orvixel
