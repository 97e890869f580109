// Launch figures of the program beside a minimal tray program (the peer), on the test desktop
// (run inside scripts/test-env): time from start to the tray item registered with the desktop's
// tray host, time from start to the first forwarded command handled, and CPU use and resident
// memory once started and idle.
#include "tests/support/FakeTrayHost.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace {

struct Program {
  const char* binary;
  const char* busName;
  const char* objectPath;
};

const Program kOrvixel{ORVIXEL_BINARY, "app.orvixel.Orvixel", "/app/orvixel/Orvixel"};
const Program kPeer{PEER_BINARY, "bench.peer.Tray", "/bench/peer/Tray"};

using orvixel::test::TrayHost;

TrayHost& trayHost() {
  static TrayHost* host = [] {
    auto* h = new TrayHost;
    h->start();
    while (!h->ready) QThread::msleep(1);
    return h;
  }();
  return *host;
}

bool waitFor(const std::function<bool()>& condition, int ms = 10000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents();
    QThread::usleep(200);
  }
  return true;
}

// One started program in private XDG folders; ended by its own process id when it goes.
class Running {
 public:
  explicit Running(const Program& program) : program_(program) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
      env.insert(var, home_.filePath(var));
    process_.setProcessEnvironment(env);
    trayHost().watcher.load()->clear();
    clock_.start();
    process_.start(program.binary, {});
    process_.waitForStarted(10000);
  }
  ~Running() {
    process_.terminate();
    if (!process_.waitForFinished(3000)) process_.kill();
    process_.waitForFinished(3000);
    waitFor([this] { return !owned(); }, 3000);
  }

  double secondsSinceStart() const { return clock_.nsecsElapsed() / 1e9; }
  bool owned() const {
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(program_.busName);
  }
  bool trayShown() const { return !trayHost().watcher.load()->items().isEmpty(); }
  void sendOpen(const QString& url) {
    QDBusMessage call = QDBusMessage::createMethodCall(program_.busName, program_.objectPath,
                                                       "org.freedesktop.Application", "Open");
    call << QStringList{url} << QVariantMap();
    QDBusConnection::sessionBus().asyncCall(call);
  }
  bool stderrContains(const QString& text) {
    output_ += QString::fromUtf8(process_.readAllStandardError());
    return output_.contains(text);
  }
  qint64 pid() const { return process_.processId(); }

 private:
  Program program_;
  QTemporaryDir home_;
  QProcess process_;
  QElapsedTimer clock_;
  QString output_;
};

// CPU seconds (user + system) and resident bytes of a process, from /proc.
double cpuSeconds(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray text = stat.readAll();
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
  return ticks / double(sysconf(_SC_CLK_TCK));
}

double residentBytes(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024;
  return 0;
}

void launchToTray(benchmark::State& state, const Program& program) {
  for (auto _ : state) {
    Running running(program);
    if (!waitFor([&] { return running.trayShown(); })) {
      state.SkipWithError("the tray item never registered");
      return;
    }
    state.SetIterationTime(running.secondsSinceStart());
  }
}

void launchToFirstCommand(benchmark::State& state, const Program& program, const char* url,
                          const char* handledLine) {
  for (auto _ : state) {
    Running running(program);
    if (!waitFor([&] { return running.owned(); })) {
      state.SkipWithError("the bus name was never claimed");
      return;
    }
    running.sendOpen(url);
    if (!waitFor([&] { return running.stderrContains(handledLine); })) {
      state.SkipWithError("the command was never handled");
      return;
    }
    state.SetIterationTime(running.secondsSinceStart());
  }
}

void idleAfterStart(benchmark::State& state, const Program& program) {
  for (auto _ : state) {
    Running running(program);
    waitFor([&] { return running.owned(); });
    QThread::msleep(1500);  // let start-up work settle
    const double cpuBefore = cpuSeconds(running.pid());
    const auto wallBefore = std::chrono::steady_clock::now();
    QThread::msleep(3000);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    state.counters["idle_cpu_percent"] = 100 * (cpuSeconds(running.pid()) - cpuBefore) / wall;
    state.counters["rss_mb"] = residentBytes(running.pid()) / (1024 * 1024);
    state.SetIterationTime(wall);
  }
}

void BM_LaunchToTray_Orvixel(benchmark::State& s) {
  launchToTray(s, kOrvixel);
}
void BM_LaunchToTray_Peer(benchmark::State& s) {
  launchToTray(s, kPeer);
}
void BM_LaunchToFirstCommand_Orvixel(benchmark::State& s) {
  launchToFirstCommand(s, kOrvixel, "orvixel://open-settings", "orvixel://open-settings ignored");
}
void BM_LaunchToFirstCommand_Peer(benchmark::State& s) {
  launchToFirstCommand(s, kPeer, "peer://open-settings", "peer://open-settings handled");
}
void BM_IdleAfterStart_Orvixel(benchmark::State& s) {
  idleAfterStart(s, kOrvixel);
}
void BM_IdleAfterStart_Peer(benchmark::State& s) {
  idleAfterStart(s, kPeer);
}

BENCHMARK(BM_LaunchToTray_Orvixel)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaunchToTray_Peer)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaunchToFirstCommand_Orvixel)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaunchToFirstCommand_Peer)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleAfterStart_Orvixel)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleAfterStart_Peer)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (!QDBusConnection::sessionBus().isConnected()) {
    std::fprintf(stderr, "run inside scripts/test-env: a session bus and a display are needed\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
