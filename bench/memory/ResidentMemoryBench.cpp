// Resident memory of the running program through a day's work, driven from outside as a user
// would: idle after start, while five full-screen captures' cards are shown, and after 50
// full-screen captures once every card is closed, each once the program is at rest again. Shortcuts
// are sent with xdotool; each capture counts once its file is in the library. Run inside the test
// desktop (1080p by default):
//   scripts/test-env build/bench/memory/memory_bench
// (ORVIXEL_BIN=/path/to/orvixel measures another build the same way.)
#include "bench/support/RunningProgram.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

namespace {

using namespace orvixel::bench;

Program orvixel() {
  return orvixelProgram(ORVIXEL_BINARY);
}

// The card's picture fits this side.
constexpr int kCardPictureSide = 640;
// The card keeps its blurred copy at this fraction of the picture's side (the same size in
// points at a lower pixel density).
constexpr int kBlurredDensityDivisor = 4;
// Start-up work and the release of freed memory after work both finish within this.
constexpr int kSettleMs = 4000;
// The program counts as quiet once it used less than this much processor time in a second.
constexpr double kQuietCpuSeconds = 0.02;
constexpr int kQuietMs = 1000;
// The release of freed memory follows the last request by two seconds.
constexpr int kReleaseMs = 2500;
// A loaded machine may take this long to finish reading the text of 50 captures.
constexpr int kMaxSettleMs = 180000;

double megabytes(double bytes) {
  return bytes / (1024 * 1024);
}

QSize cardPicture() {
  const QSize screen = QGuiApplication::primaryScreen()->size();
  return screen.scaled(kCardPictureSide, kCardPictureSide, Qt::KeepAspectRatio);
}

// What the target allows for the cards: each card's picture and a blurred copy of the same
// size, 32 bits a pixel.
double cardPicturesBytes(int cards) {
  const QSize picture = cardPicture();
  return double(cards) * 2 * picture.width() * picture.height() * 4;
}

// What the cards hold: the picture and the blurred copy at its lower density.
double heldPicturesBytes(int cards) {
  const QSize picture = cardPicture();
  const QSize blurred = picture / kBlurredDensityDivisor;
  return double(cards) * 4 *
         (picture.width() * picture.height() + blurred.width() * blurred.height());
}

// Waits until the program's work is done (it has been quiet for a second, after at least
// kSettleMs) and the freed memory that work leaves has been released, so that the figure is that
// of the program at rest and not of a text recognition still running on a loaded machine.
void settle(qint64 pid) {
  waitFor([] { return false; }, kSettleMs);
  QElapsedTimer clock;
  clock.start();
  double last = cpuSeconds(pid);
  qint64 quietSince = 0;
  while (clock.elapsed() - quietSince < kQuietMs && clock.elapsed() < kMaxSettleMs) {
    waitFor([] { return false; }, 250);
    const double now = cpuSeconds(pid);
    if (now - last >= kQuietCpuSeconds) {
      quietSince = clock.elapsed();
      last = now;
    }
  }
  waitFor([] { return false; }, kReleaseMs);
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
    settle(running.pid());
    const double idle = residentBytes(running.pid());

    for (int i = 0; i < 50; ++i) {
      if (!captureFullscreen(captures)) {
        state.SkipWithError("a capture never reached the library");
        return;
      }
      if (i == 4) {
        settle(running.pid());
        const double five = residentBytes(running.pid());
        state.counters["five_cards_mb"] = megabytes(five);
        state.counters["five_cards_budget_mb"] = megabytes(idle + cardPicturesBytes(5));
        state.counters["five_cards_over_budget_mb"] = megabytes(five - idle - cardPicturesBytes(5));
        // The rest of the growth, beside what the cards' pictures hold.
        state.counters["five_cards_beyond_pictures_mb"] =
            megabytes(five - idle - heldPicturesBytes(5));
      }
    }
    settle(running.pid());
    state.counters["fifty_cards_mb"] = megabytes(residentBytes(running.pid()));
    key("alt+shift+9");
    settle(running.pid());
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
