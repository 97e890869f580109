#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace orvixel {

// The one list of what goes when the application quits. Process-wide facilities that hold
// resources of the application object (its X connection, event filters, socket notifiers) would
// otherwise outlive it and release them on a closed connection at exit. Each such facility is
// enlisted when it is made; the steps run newest first, so a facility made on top of another goes
// before it: at the application's aboutToQuit and, for what is made afterwards or for an
// application that ends without its event loop (tests), while the application object is being
// destroyed, before its connection to the window system closes. Enlisting is thread-safe; the
// steps run on the application's thread.
class QuitTeardown {
 public:
  // Lists `end` under `name`, as the newest step. A name already listed is moved there with its
  // new step: the facility was made anew.
  static void enlist(const QString& name, std::function<void()> end);
  // Takes the name off the list without running its step (the facility went by other means).
  static void withdraw(const QString& name);
  // Runs and removes every listed step, newest first.
  static void run();
  // The listed names, oldest first.
  static QStringList names();
};

}  // namespace orvixel
