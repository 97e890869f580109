// The frame stitcher at 1080p width: frames of a 1920 x 900 area scrolled 120 rows at a time,
// with a header and a footer, through add() and preview() as the scrolling capture calls them.
// Counter: frames per second on one core. Beside it, the copy of one frame (the least any
// per-frame work costs) as the peer in the same run.
#include "Orvixel/capture/Stitcher.h"

#include <benchmark/benchmark.h>

#include <QPainter>
#include <QRandomGenerator>

namespace {

QImage page(int width, int height) {
  QImage p(width, height, QImage::Format_ARGB32_Premultiplied);
  p.fill(Qt::white);
  QPainter painter(&p);
  QRandomGenerator random(3);
  for (int y = 0; y < height; y += 18) {
    for (int x = 20; x < width - 40; x += 9) {
      if (random.bounded(6) == 0) continue;
      painter.fillRect(x, y + 4, 7, 10, QColor::fromRgb(random.bounded(80), 40, 40));
    }
  }
  return p;
}

std::vector<QImage> frames() {
  const int w = 1920, h = 900, header = 60, footer = 40, step = 120;
  const QImage content = page(w, 20000);
  std::vector<QImage> out;
  for (int scroll = 0; scroll + h < content.height() && out.size() < 60; scroll += step) {
    QImage f(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&f);
    p.fillRect(0, 0, w, header, QColor(230, 230, 235));
    p.fillRect(0, h - footer, w, footer, QColor(40, 40, 45));
    p.drawImage(QPoint(0, header), content, QRect(0, scroll, w, h - header - footer));
    out.push_back(f);
  }
  return out;
}

void StitcherAddAndPreview(benchmark::State& state) {
  const std::vector<QImage> all = frames();
  size_t processed = 0;
  for (auto _ : state) {
    orvixel::Stitcher stitcher;
    for (const QImage& f : all) {
      if (stitcher.add(f) != orvixel::Stitcher::Result::lost)
        benchmark::DoNotOptimize(stitcher.preview());
    }
    processed += all.size();
  }
  state.counters["fps"] = benchmark::Counter(double(processed), benchmark::Counter::kIsRate);
}

void FrameCopy(benchmark::State& state) {
  const std::vector<QImage> all = frames();
  size_t processed = 0;
  for (auto _ : state) {
    for (const QImage& f : all) benchmark::DoNotOptimize(f.copy());
    processed += all.size();
  }
  state.counters["fps"] = benchmark::Counter(double(processed), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(StitcherAddAndPreview)->Unit(benchmark::kMillisecond);
BENCHMARK(FrameCopy)->Unit(benchmark::kMillisecond);
