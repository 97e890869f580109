// Resident memory of the running program through a day's work, driven from outside as a user
// would: idle after start, while five full-screen captures' cards are shown, and after 50
// full-screen captures once every card is closed. Shortcuts are sent with xdotool; each capture
// counts once its file is in the library. Run inside the test desktop (1080p by default):
//   scripts/test-env build/bench/memory/memory_bench
// (ORVIXEL_BIN=/path/to/orvixel measures another build the same way.)
#include "bench/support/RunningProgram.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QThread>

namespace {

using namespace orvixel::bench;

Program orvixel() {
  return orvixelProgram(ORVIXEL_BINARY);
}

// The card's picture fits this side, and the card keeps a blurred copy of the same size.
constexpr int kCardPictureSide = 640;
// Start-up work and the release of freed memory after work both finish within this.
constexpr int kSettleMs = 4000;

double megabytes(double bytes) {
  return bytes / (1024 * 1024);
}

double cardPicturesBytes(int cards) {
  const QSize screen = QGuiApplication::primaryScreen()->size();
  const QSize picture = screen.scaled(kCardPictureSide, kCardPictureSide, Qt::KeepAspectRatio);
  return double(cards) * 2 * picture.width() * picture.height() * 4;
}

void key(const char* combination) {
  QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), combination});
}

int capturesIn(const QString& folder) {
  return int(QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files).size());
}

// False when the capture never reached the library.
bool captureFullscreen(const QString& captures) {
  const int before = capturesIn(captures);
  key("alt+shift+3");
  return waitFor([&] { return capturesIn(captures) > before; });
}

void BM_ResidentThroughCaptures(benchmark::State& state) {
  for (auto _ : state) {
    const QJsonObject defaults{
        {"captureSound", false}, {"playSounds", false}, {"shortcut.closeOverlays", "Alt+Shift+9"}};
    Running running(orvixel(), defaults);
    const QString captures = running.xdg("XDG_DATA_HOME") + QStringLiteral("/Orvixel/Captures");
    if (!waitFor([&] { return running.owned(); })) {
      state.SkipWithError("the program never claimed its bus name");
      return;
    }
    QThread::msleep(kSettleMs);
    const double idle = residentBytes(running.pid());

    for (int i = 0; i < 50; ++i) {
      if (!captureFullscreen(captures)) {
        state.SkipWithError("a capture never reached the library");
        return;
      }
      if (i == 4) {
        waitFor([] { return false; }, kSettleMs);
        state.counters["five_cards_mb"] = megabytes(residentBytes(running.pid()));
        state.counters["five_cards_budget_mb"] = megabytes(idle + cardPicturesBytes(5));
      }
    }
    waitFor([] { return false; }, kSettleMs);
    state.counters["fifty_cards_mb"] = megabytes(residentBytes(running.pid()));
    key("alt+shift+9");
    waitFor([] { return false; }, kSettleMs);
    const double closed = residentBytes(running.pid());
    state.counters["idle_mb"] = megabytes(idle);
    state.counters["closed_mb"] = megabytes(closed);
    state.counters["closed_to_idle"] = closed / idle;
    state.SetIterationTime(running.secondsSinceStart());
  }
}

BENCHMARK(BM_ResidentThroughCaptures)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  return runOnTestDesktop(argc, argv);
}
