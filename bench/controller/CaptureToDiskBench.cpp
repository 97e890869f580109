// Peers are started as programs, as a user would run them; each writes the whole screen to a PNG.
// A peer that is not installed is skipped.
#include "Orvixel/capture/CaptureController.h"
#include "Orvixel/capture/CaptureEngine.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/core/Thumbnail.h"
#include "Orvixel/library/Library.h"
#include "platform/defaults/Defaults.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/imageio/PngEncoder.h"
#include "platform/screen/XcbScreenSource.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace {

using namespace orvixel;

// Answers nothing: the full-screen command asks no questions.
class SilentPrompts : public CapturePrompts {
 public:
  void showPermissionWindow() override {}
  // Goes to the log, so an alert raised during the run leaves a trace.
  void alert(const QString& message, const QString& text) override {
    qWarning("%s: %s", qUtf8Printable(message), qUtf8Printable(text));
  }
  std::optional<QString> askText(const QString&, const QString&, const QString&,
                                 const QString&) override {
    return std::nullopt;
  }
  std::optional<QString> savePanel(const QString&, const QString&) override { return {}; }
  std::optional<QString> openImagePanel(const QString&) override { return {}; }
  void toast(const QString&, const std::optional<QString>&, double) override {}
  void revealFile(const QString&) override {}
};

// Something like a desktop: gradients, flat panels, text and a photo-like noisy block.
QImage desktopPicture(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient sky(0, 0, size.width(), size.height());
  sky.setColorAt(0, QColor(40, 90, 160));
  sky.setColorAt(1, QColor(220, 140, 80));
  p.fillRect(image.rect(), sky);
  // On a 1920x1080 screen the panel is 960x540 at (192, 108), and the loop below sets 29 lines of
  // text in it, from y 128 to 632.
  p.fillRect(QRect(size.width() / 10, size.height() / 10, size.width() / 2, size.height() / 2),
             QColor(250, 250, 250));
  p.setPen(Qt::black);
  QFont font;
  font.setPixelSize(14);
  p.setFont(font);
  for (int y = size.height() / 10 + 20; y < size.height() * 6 / 10; y += 18)
    p.drawText(size.width() / 10 + 10, y,
               QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789 — {}[]()"));
  // The fixed seed gives the same noise in every run, so file sizes can be compared.
  QRandomGenerator random(7);
  const QRect photo(size.width() * 2 / 3, size.height() / 2, size.width() / 4, size.height() / 3);
  // The mask wraps each channel into 0 to 255: x 100 with noise 10 gives 310, stored as 54. The
  // noise keeps the block from compressing as well as the flat areas.
  for (int y = photo.top(); y <= photo.bottom(); ++y)
    for (int x = photo.left(); x <= photo.right(); ++x)
      image.setPixel(x, y,
                     qRgb((x * 3 + int(random.bounded(40))) & 255,
                          (y * 2 + int(random.bounded(40))) & 255, 120));
  return image;
}

// Covers the primary screen with the picture, so that the grabs do not depend on what the real
// desktop shows.
struct Desktop {
  QWidget window;
  Desktop() {
    QScreen* screen = QGuiApplication::primaryScreen();
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setGeometry(screen->geometry());
    QPalette palette;
    palette.setBrush(QPalette::Window, QPixmap::fromImage(desktopPicture(screen->size())));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) qWarning("the desktop window was not exposed");
    // Exposure only tells that the window system wants the window painted; the extra half second
    // lets the picture reach the screen before the first grab.
    QTest::qWait(500);
  }
};

Desktop& desktop() {
  // Created once, on the first call, and never deleted, so the window stays up for the later
  // benchmarks. The callers do this before their timed loops.
  static auto* d = new Desktop;
  return *d;
}

void OrvixelFullscreenToPng(benchmark::State& state) {
  desktop();
  // The in-memory store comes first, so the registered defaults and the two overrides below land
  // in it and not in the user's settings.
  setDefaults(std::make_unique<MemoryDefaults>());
  registerDefaults();
  defaults().setValue(key::captureSound, false);
  defaults().setValue(key::quickAccessAfterShot, false);
  QTemporaryDir dir;
  Library library(dir.filePath("Library"), true);
  XcbScreenSource source;
  CaptureEngine engine(source, currentOwnWindows);
  CaptureController::Parts parts;
  parts.devices = std::make_unique<SystemCaptureDevices>(engine);
  parts.prompts = std::make_unique<SilentPrompts>();
  CaptureController controller(library, std::move(parts));
  qint64 bytes = 0;
  for (auto _ : state) {
    QCoro::waitFor(controller.captureFullscreen(std::chrono::steady_clock::now()));
    // Only the capture is timed; finding the size and deleting the file happen while the clock
    // stands still. Emptying the folder each time leaves the next round only its own output to
    // measure.
    state.PauseTiming();
    QDir captures(library.captures());
    for (const QString& name : captures.entryList(QDir::Files)) {
      bytes = QFileInfo(captures.filePath(name)).size();
      captures.remove(name);
    }
    state.ResumeTiming();
  }
  state.counters["bytes"] = double(bytes);
}

// The same grab written with the striped encoder, as the library would write it with it.
void OrvixelGrabToStripedPng(benchmark::State& state) {
  desktop();
  QTemporaryDir dir;
  XcbScreenSource source;
  CaptureEngine engine(source, currentOwnWindows);
  const DisplayID id = displayIDOfScreen(QGuiApplication::primaryScreen());
  const QString path = dir.filePath("shot.png");
  qint64 bytes = 0;
  for (auto _ : state) {
    const QImage image =
        QCoro::waitFor(engine.captureDisplay(id, std::nullopt, std::nullopt, false));
    // QSaveFile writes to a temporary file and renames it on commit(), so commit() belongs to the
    // timed part and the size can be read only afterwards.
    QSaveFile file(path);
    file.open(QIODevice::WriteOnly);
    // The third argument is the registered Arg, 2 or 6, the one thing that differs between the two
    // runs.
    file.write(encodePng(image, 72, int(state.range(0))));
    file.commit();
    state.PauseTiming();
    bytes = QFileInfo(path).size();
    QFile::remove(path);
    state.ResumeTiming();
  }
  state.counters["bytes"] = double(bytes);
}

// The library's thumbnail step for a screen-sized capture: read back from the written PNG, or
// made from the image still in memory.
void ThumbnailOfScreenPng(benchmark::State& state, bool fromFile) {
  QTemporaryDir dir;
  // The picture is drawn and encoded before the loop, so neither variant is charged for it;
  // comparing the two shows what reading and decoding the PNG costs.
  const QImage image = desktopPicture(QGuiApplication::primaryScreen()->size());
  const QString png = dir.filePath("shot.png");
  QSaveFile file(png);
  file.open(QIODevice::WriteOnly);
  file.write(encodePng(image));
  file.commit();
  const QString thumbnail = dir.filePath("thumb.jpg");
  for (auto _ : state) {
    if (fromFile)
      writeThumbnail(png, thumbnail, 256);
    else
      writeThumbnail(image, thumbnail, 256);
  }
}
void ThumbnailFromWrittenFile(benchmark::State& state) {
  ThumbnailOfScreenPng(state, true);
}
void ThumbnailFromImage(benchmark::State& state) {
  ThumbnailOfScreenPng(state, false);
}

void Peer(benchmark::State& state, const QString& program, QStringList arguments) {
  desktop();
  const QString path = QStandardPaths::findExecutable(program);
  if (path.isEmpty()) {
    state.SkipWithError(qPrintable(program + " is not installed"));
    return;
  }
  QTemporaryDir dir;
  const QString file = dir.filePath("shot.png");
  // The output path goes last, after the peer's own options: scrot gets -o and then the path.
  arguments << file;
  qint64 bytes = 0;
  for (auto _ : state) {
    // Waits until the program exits, so its start-up counts. A peer that writes nothing shows as a
    // size of 0.
    QProcess::execute(path, arguments);
    state.PauseTiming();
    bytes = QFileInfo(file).size();
    QFile::remove(file);
    state.ResumeTiming();
  }
  state.counters["bytes"] = double(bytes);
}

void ScrotFullscreenToPng(benchmark::State& state) {
  Peer(state, QStringLiteral("scrot"), {QStringLiteral("-o")});
}
void MaimFullscreenToPng(benchmark::State& state) {
  Peer(state, QStringLiteral("maim"), {});
}

// Wall time, because a peer's work happens in a child process, which this process's CPU time would
// not show.
BENCHMARK(ScrotFullscreenToPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MaimFullscreenToPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OrvixelFullscreenToPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ThumbnailFromWrittenFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ThumbnailFromImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OrvixelGrabToStripedPng)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
