// A program that starts the crash reporter and then dies of SIGSEGV, for the crash tests.
// usage: crash_child STORE_DIR ENDPOINT
#include "platform/crash/CrashReporter.h"
#include "platform/log/Log.h"

#include <QCoreApplication>
#include <QDir>

#include <csignal>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 3) return 2;
  orvixel::CrashReporter::start([&](orvixel::CrashReporterOptions& options) {
    options.storeDir = QString::fromLocal8Bit(argv[1]);
    options.endpoint = QUrl(QString::fromLocal8Bit(argv[2]));
    options.allowLoopbackHttp = true;
  });
  if (!orvixel::CrashReporter::isRunning()) return 3;
  const orvixel::Logger log(QStringLiteral("app.orvixel.Orvixel"), QStringLiteral("capture"));
  log.info(QStringLiteral("saved ") + QDir::homePath() + QStringLiteral("/Desktop/x.png"));
  std::raise(SIGSEGV);
  return 0;
}
