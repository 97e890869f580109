// Usage: session_probe BUS_NAME [--replace] [URL...]
// Claims BUS_NAME like the program does at start. As a later instance it forwards and exits with
// 0 when the running instance took the request; as the first it prints what reaches it, one line
// per request ("primary", "open <url> <url>", "activate", "action <name>", "replaced").
#include "platform/session/SingleInstance.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments();
  if (args.size() < 2) return 2;
  const QString name = args.takeAt(1);
  const auto launch = orvixel::LaunchArguments::parse(args);
  orvixel::SingleInstance instance(QDBusConnection::sessionBus(), name);
  auto say = [](const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
  };
  switch (instance.start(launch.replace)) {
    case orvixel::SingleInstance::Role::Secondary:
      return instance.forward(launch.urls) ? 0 : 1;
    case orvixel::SingleInstance::Role::Alone:
      say("alone");
      return 3;
    case orvixel::SingleInstance::Role::Primary:
      break;
  }
  QObject::connect(&instance, &orvixel::SingleInstance::openRequested,
                   [&](const QStringList& urls) { say("open " + urls.join(' ')); });
  QObject::connect(&instance, &orvixel::SingleInstance::activateRequested,
                   [&] { say("activate"); });
  QObject::connect(&instance, &orvixel::SingleInstance::actionRequested,
                   [&](const QString& action, const QVariantList&) { say("action " + action); });
  QObject::connect(&instance, &orvixel::SingleInstance::replaced, [&] {
    say("replaced");
    app.quit();
  });
  say("primary");
  return app.exec();
}
