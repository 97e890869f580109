// Time from a stored capture to its editor window on screen, every pixel of the window painted,
// as a second X client sees it (MapNotify, then DAMAGE covering the window). The peer is a bare
// QWidget that reads the same file and draws it at the same size, in the same run. Decoding the
// capture alone is measured too, our reader beside Qt's on the same bytes.
#include "Orvixel/core/Prefs.h"
#include "Orvixel/editor-window/EditorController.h"
#include "Orvixel/library/Library.h"
#include "bench/support/WindowPaintWatcher.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/imageio/PngDecoder.h"
#include "platform/imageio/PngEncoder.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>

#include <chrono>
#include <future>

using namespace orvixel;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTimeoutMs = 5000;
const QSize kWindowAtLeast(400, 300);

// Something like a desktop: a gradient with windows full of lines of text.
QImage desktopPicture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, width, height);
  sky.setColorAt(0, QColor(40, 70, 120));
  sky.setColorAt(1, QColor(180, 120, 90));
  painter.fillRect(image.rect(), sky);
  painter.setFont(QFont(QStringLiteral("Sans"), 14));
  for (int w = 0; w < 6; ++w) {
    const QRect window(120 + w * 560, 140 + (w % 3) * 520, 1100, 900);
    painter.fillRect(window, QColor(250, 250, 250));
    painter.fillRect(window.adjusted(0, 0, 0, -860), QColor(220, 220, 225));
    painter.setPen(QColor(30, 30, 30));
    for (int line = 0; line < 40; ++line)
      painter.drawText(window.left() + 20, window.top() + 70 + line * 20,
                       QStringLiteral("Line %1 of a document with some words in it").arg(line));
  }
  return image;
}

void spin(std::chrono::milliseconds duration) {
  const auto end = Clock::now() + duration;
  while (Clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The peer: the file read and drawn scaled into a plain window.
class BareImageWindow : public QWidget {
 public:
  explicit BareImageWindow(const QString& file) {
    image_ = QImageReader(file).read();
    setWindowTitle(QStringLiteral("Bare"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), image_);
  }

 private:
  QImage image_;
};

struct Desk {
  QTemporaryDir dir;
  std::unique_ptr<Library> library;
  CaptureRecord record;
  WindowPaintWatcher watcher;
  QSize bareSize;

  Desk() {
    auto store = std::make_unique<MemoryDefaults>();
    QVariantMap registered;
    for (const auto& [key, value] : registeredDefaults()) registered.insert(key, value);
    store->registerDefaults(registered);
    setDefaults(std::move(store));
    library = std::make_unique<Library>(dir.path(), true);
    const QSize screen = QGuiApplication::primaryScreen()->size();
    record = library->saveImageCapture(desktopPicture(screen.width(), screen.height()), false, 1);
    const QRectF visible = QGuiApplication::primaryScreen()->availableGeometry();
    bareSize = editorContentSize(visible, QSizeF(screen), 820).toSize();
  }

  // Runs `show` on this thread while the watcher waits on its own; seconds, or negative.
  double trial(const std::function<void()>& show) {
    watcher.start();
    auto shown = std::async(std::launch::async,
                            [this] { return watcher.waitShown(kWindowAtLeast, kTimeoutMs); });
    show();
    while (shown.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return shown.get();
  }

  void waitGone() {
    auto gone = std::async(std::launch::async, [this] { return watcher.waitGone(kTimeoutMs); });
    while (gone.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    spin(std::chrono::milliseconds(150));
  }
};

Desk* desk = nullptr;
double ourMean = 0;

void BM_EditorOpenToPainted(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    const double seconds =
        desk->trial([] { EditorController::openEditor(desk->record, *desk->library); });
    if (seconds < 0) return state.SkipWithError("the editor was not painted in time");
    state.SetIterationTime(seconds);
    total += seconds;
    if (EditorController* editor = EditorController::find(desk->record.id))
      editor->window()->close();
    desk->waitGone();
  }
  ourMean = total / double(state.iterations());
}

void BM_BareWidgetOpenToPainted(benchmark::State& state) {
  double total = 0;
  const QString file = desk->library->captureFilePath(desk->record);
  for (auto _ : state) {
    std::unique_ptr<BareImageWindow> window;
    const double seconds = desk->trial([&] {
      window = std::make_unique<BareImageWindow>(file);
      window->resize(desk->bareSize);
      window->show();
    });
    if (seconds < 0) return state.SkipWithError("the bare window was not painted in time");
    state.SetIterationTime(seconds);
    total += seconds;
    window->close();
    window.reset();
    desk->waitGone();
  }
  // Our time as a multiple of the bare window's.
  state.counters["editor_ratio"] = ourMean / (total / double(state.iterations()));
}

// A capture of the given height at 16:9 as our encoder writes it.
QByteArray capturePng(int height) {
  return encodePng(desktopPicture(height * 16 / 9, height));
}

double ourDecodeSeconds[2] = {};

void BM_CaptureDecode(benchmark::State& state) {
  const QByteArray png = capturePng(int(state.range(0)));
  const auto started = Clock::now();
  for (auto _ : state) {
    std::optional<QImage> image = decodeStripedPng(png);
    if (!image) return state.SkipWithError("our reader left the capture to Qt's");
    benchmark::DoNotOptimize(image->constBits());
  }
  ourDecodeSeconds[state.range(0) > 1080] =
      std::chrono::duration<double>(Clock::now() - started).count() / double(state.iterations());
}

void BM_QtReaderDecode(benchmark::State& state) {
  QByteArray png = capturePng(int(state.range(0)));
  const auto started = Clock::now();
  for (auto _ : state) {
    QBuffer buffer(&png);
    const QImage image = QImageReader(&buffer, "png").read();
    if (image.isNull()) return state.SkipWithError("Qt's reader failed");
    benchmark::DoNotOptimize(image.constBits());
  }
  const double qt =
      std::chrono::duration<double>(Clock::now() - started).count() / double(state.iterations());
  // Our decoding time as a multiple of Qt's reader's.
  state.counters["ours_ratio"] = ourDecodeSeconds[state.range(0) > 1080] / qt;
}

}  // namespace

BENCHMARK(BM_CaptureDecode)->Arg(2160)->Arg(1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtReaderDecode)->Arg(2160)->Arg(1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorOpenToPainted)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWidgetOpenToPainted)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  benchmark::Initialize(&argc, argv);
  Desk d;
  desk = &d;
  spin(std::chrono::milliseconds(300));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  desk = nullptr;
  return 0;
}
