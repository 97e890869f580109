/*
 * Starts the program: the first instance sets up its state and runs the event loop, while a
 * secondary one forwards its URLs and exits with 0, or 1 if that fails.
 */
#include "Orvixel/app/OrvixelApp.h"
#include "platform/core/FreedMemory.h"
#include "platform/core/TransientDir.h"
#include "platform/defaults/JsonFileDefaults.h"
#include "platform/session/SingleInstance.h"
#include "platform/ui/TaskbarPresence.h"

#include <QApplication>

using namespace orvixel;

int main(int argc, char** argv) {
  configureFreedMemory();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvixel"));
  QApplication::setOrganizationName(QStringLiteral("Orvixel"));
  QApplication::setDesktopFileName(QStringLiteral("app.orvixel.Orvixel"));
  app.setQuitOnLastWindowClosed(false);

  const LaunchArguments arguments = LaunchArguments::parse(app.arguments());
  SingleInstance instance;
  if (instance.start(arguments.replace) == SingleInstance::Role::Secondary)
    return instance.forward(arguments.urls) ? 0 : 1;

  // Done only past the instance check, so a secondary start never empties the directory the
  // running instance may be using.
  setDefaults(std::make_unique<JsonFileDefaults>());
  emptyTransientDir();
  OrvixelApp shell(instance, TaskbarPresence::instance());
  shell.launch(arguments.urls);
  return app.exec();
}
