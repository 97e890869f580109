#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace orvixel {

// The table of our windows by identifier ("history", "settings", "permission", …). A window is
// made at its first request and kept for the life of the process: closing only hides it, and the
// next request with the same identifier shows the same window with the state it had. Main thread.
class WindowPresenter : public QObject {
  Q_OBJECT

 public:
  using Factory = std::function<QWidget*()>;

  static WindowPresenter& instance();

  // Shows the window kept under `id`, making it with `make` first when there is none: a titled,
  // closable window of fixed size that is hidden (not destroyed) on close, centred on the screen.
  // Then brings it to the front and activates it. Returns the window.
  QWidget* present(const QString& id, const QString& title, const Factory& make);

  // Registers how the window `id` is made, so callers that know only the identifier can open it.
  void registerWindow(const QString& id, const QString& title, Factory make);
  // Opens a registered window (see present); false when `id` is unknown.
  bool open(const QString& id);

  // The window kept under `id`, or null when it has not been made yet.
  QWidget* window(const QString& id) const;
  // Identifiers of the windows made so far.
  QStringList identifiers() const;

 signals:
  void windowPresented(const QString& id, QWidget* window);

 private:
  WindowPresenter() = default;

  struct Registration {
    QString title;
    Factory make;
  };
  QHash<QString, QPointer<QWidget>> windows_;
  QHash<QString, Registration> registrations_;
};

// Opens a window scene by identifier. Whoever can open the program's scenes (the tray label) stores
// its action here each time it comes on screen, replacing the one held; openers that live outside
// any view read it, and fall back to the presenter when none has been stored.
using OpenWindowAction = std::function<void(const QString& id)>;

void setSavedOpenWindowAction(OpenWindowAction action);
// The held action, or an empty function when none has been stored yet.
OpenWindowAction savedOpenWindowAction();

}  // namespace orvixel
