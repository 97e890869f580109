/*
 * Starts a program in private folders, watches it from outside and ends it again. A Running object
 * owns the process, its temporary home and the clock, while one tray host is shared by all of them
 * in this benchmark program. State is read by polling: the session bus tells whether the name is
 * owned, the tray host whether an icon is registered, and /proc what the process has used.
 * waitFor() ties such checks to a time limit, and the destructor uses it too.
 */
#include "bench/support/RunningProgram.h"

#include "tests/support/FakeTrayHost.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

#include <unistd.h>

#include <cstdio>

namespace orvixel::bench {
namespace {

using orvixel::test::TrayHost;

// Started on first use and never deleted. The loop holds the caller until the host reports ready,
// because callers use its watcher straight away.
TrayHost& trayHost() {
  static TrayHost* host = [] {
    auto* h = new TrayHost;
    h->start();
    while (!h->ready) QThread::msleep(1);
    return h;
  }();
  return *host;
}

}  // namespace

// The condition is tested before the clock, so it is tried at least once, even with a limit of 0.
bool waitFor(const std::function<bool()>& condition, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents();
    QThread::usleep(200);
  }
  return true;
}

Running::Running(const Program& program, const QJsonObject& defaults) : program_(program) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    env.insert(var, home_.filePath(var));
  if (!defaults.isEmpty()) {
    const QString folder = home_.filePath("XDG_CONFIG_HOME/Orvixel");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/defaults.json"));
    if (file.open(QIODevice::WriteOnly)) file.write(QJsonDocument(defaults).toJson());
  }
  process_.setProcessEnvironment(env);
  // Icons left from an earlier program are dropped before the start; otherwise trayShown() could
  // be true at once. The clock starts before the process does, so launching it counts.
  trayHost().watcher.load()->clear();
  clock_.start();
  process_.start(program.binary, {});
  process_.waitForStarted(10000);
}

Running::~Running() {
  process_.terminate();
  if (!process_.waitForFinished(3000)) process_.kill();
  process_.waitForFinished(3000);
  // Waits until the bus name is free as well, so that the next program started under it isn't
  // mistaken for this one.
  waitFor([this] { return !owned(); }, 3000);
}

bool Running::owned() const {
  return QDBusConnection::sessionBus().interface()->isServiceRegistered(program_.busName);
}

bool Running::trayShown() const {
  return !trayHost().watcher.load()->items().isEmpty();
}

void Running::sendOpen(const QString& url) {
  QDBusMessage call = QDBusMessage::createMethodCall(program_.busName, program_.objectPath,
                                                     "org.freedesktop.Application", "Open");
  call << QStringList{url} << QVariantMap();
  QDBusConnection::sessionBus().asyncCall(call);
}

bool Running::stderrContains(const QString& text) {
  // Reading drains the pipe, so the output is collected: a text split over two reads is still
  // found, and once found stays found.
  output_ += QString::fromUtf8(process_.readAllStandardError());
  return output_.contains(text);
}

double cpuSeconds(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray text = stat.readAll();
  // The process name in parentheses may hold spaces or brackets, so splitting starts after the
  // last ')'. Index 0 is then the state, 11 the user ticks and 12 the system ticks: 250 and 50 at
  // 100 ticks a second give 3 seconds.
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
  return ticks / double(sysconf(_SC_CLK_TCK));
}

Program orvixelProgram(const char* builtBinary) {
  // Program holds bare pointers, so the bytes have to stay alive, which static ensures. The first
  // call decides the path for all later ones.
  static const QByteArray chosen =
      qEnvironmentVariableIsSet("ORVIXEL_BIN") ? qgetenv("ORVIXEL_BIN") : QByteArray(builtBinary);
  return {chosen.constData(), "app.orvixel.Orvixel", "/app/orvixel/Orvixel"};
}

double residentBytes(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024;
  return 0;
}

int runOnTestDesktop(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!QDBusConnection::sessionBus().isConnected()) {
    std::fprintf(stderr, "run inside scripts/test-env: a session bus and a display are needed\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace orvixel::bench
