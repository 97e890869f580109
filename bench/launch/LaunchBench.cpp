// Launch figures of the program beside a minimal tray program (the peer), on the test desktop
// (run inside scripts/test-env): time from start to the tray item registered with the desktop's
// tray host, time from start to the first forwarded command handled, and CPU use and resident
// memory once started and idle. (ORVIXEL_BIN=/path/to/orvixel measures another build the same way.)
#include "bench/support/RunningProgram.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThread>

#include <chrono>

namespace {

using namespace orvixel::bench;

// Initialised before main creates the QCoreApplication, so nothing called here may depend on an
// application object.
const Program kOrvixel = orvixelProgram(ORVIXEL_BINARY);
// The bus name and object path must equal those that PeerTray.cpp registers.
const Program kPeer{PEER_BINARY, "bench.peer.Tray", "/bench/peer/Tray"};

// Each iteration starts a new process. The time is read from the running program's own start,
// before `running` is destroyed, so shutting the program down is not part of the figure.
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

// Waits for the bus name before sending, because the command needs an owner to receive it. The
// figure still counts from the start of the process, not from the send, so it includes start-up,
// delivery and handling.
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
    // The elapsed time is measured because a sleep may last longer than asked.
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    // Percent of one core: 0.03 CPU seconds over a 3-second window gives 1, and two fully busy
    // cores would give 200.
    state.counters["idle_cpu_percent"] = 100 * (cpuSeconds(running.pid()) - cpuBefore) / wall;
    state.counters["rss_mb"] = residentBytes(running.pid()) / (1024 * 1024);
    // The reported time is only the length of the idle window, about 3 seconds; the results are
    // the two counters.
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
  // The command counts as handled once stderr contains the "ignored" line for this URL. The text
  // must match the program's output exactly, or the wait runs out and the benchmark is skipped.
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
// One iteration, since each takes at least 4.5 seconds of sleeping and overwrites the counters of
// the one before.
BENCHMARK(BM_IdleAfterStart_Orvixel)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleAfterStart_Peer)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return runOnTestDesktop(argc, argv);
}
