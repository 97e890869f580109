// The shadow a window capture gets, on a window picture at 1x and at 2x, beside Qt's own drop
// shadow effect casting the same shadow (blur radius, offset, colour) onto a canvas of the same
// size. Needs no display: QT_QPA_PLATFORM=offscreen build/bench/controller/bench_window_shadow
#include "Orvixel/core/DropShadow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>

namespace {

// A window picture: opaque, with a title bar, as a window capture gives it.
QImage windowPicture(int scale) {
  QImage image(QSize(1440, 900) * scale, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(236, 236, 236));
  QPainter painter(&image);
  painter.fillRect(QRect(0, 0, image.width(), 28 * scale), QColor(60, 60, 60));
  return image;
}

void OrvixelWindowShadow(benchmark::State& state) {
  const int scale = int(state.range(0));
  const QImage picture = windowPicture(scale);
  for (auto _ : state) benchmark::DoNotOptimize(orvixel::addDropShadow(picture, scale));
}

void QtDropShadowEffect(benchmark::State& state) {
  const int scale = int(state.range(0));
  const QImage picture = windowPicture(scale);
  const int margin = int(1.5 * 40 * scale);
  const QSize canvas = picture.size() + QSize(2 * margin, 2 * margin);
  for (auto _ : state) {
    QGraphicsScene scene(QRectF(QPointF(0, 0), QSizeF(canvas)));
    auto* item = scene.addPixmap(QPixmap::fromImage(picture));
    item->setPos(margin, margin);
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setBlurRadius(40 * scale);
    shadow->setOffset(0, 20 * scale);
    shadow->setColor(QColor(0, 0, 0, 128));
    item->setGraphicsEffect(shadow);
    QImage out(canvas, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    scene.render(&painter);
    painter.end();
    benchmark::DoNotOptimize(out);
  }
}

BENCHMARK(QtDropShadowEffect)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OrvixelWindowShadow)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
