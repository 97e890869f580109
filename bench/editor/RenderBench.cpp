// A 4K capture at scale 2 with 50 annotations (5 of them blurs, shadows on) on a wallpaper
// backdrop. Cold: a fresh effect cache per render. Warm: the cache kept, one arrow moved before
// every render, as a drag does. The floor draws the same image and the same strokes with a bare
// QPainter, without shadows, blurs or backdrop, into a canvas of the same size.
#include "Orvixel/core/Prefs.h"
#include "Orvixel/editor/AnnotationMeasure.h"
#include "Orvixel/editor/BackdropLayout.h"
#include "Orvixel/editor/EditorCanvas.h"
#include "Orvixel/editor/EditorModel.h"
#include "Orvixel/editor/Renderer.h"
#include "Orvixel/editor/WallpaperFiles.h"
#include "platform/defaults/MemoryDefaults.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QWindow>

namespace {

using namespace orvixel;

QImage capture() {
  QImage image(3840, 2160, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  for (int y = 0; y < image.height(); y += 40)
    p.fillRect(0, y, image.width(), 40, QColor((y / 40 * 37) % 255, 120, 200));
  for (int x = 0; x < image.width(); x += 160) p.fillRect(x, 0, 20, image.height(), Qt::white);
  return image;
}

EditorDocument document() {
  EditorDocument d;
  d.pixelSize = {3840, 2160};
  d.scale = 2;
  for (int i = 0; i < 50; ++i) {
    const double x = 60 + (i % 10) * 370, y = 60 + (i / 10) * 410;
    Annotation a{QUuid::createUuid(), kind::Rect{{x, y, 300, 200}}, {}};
    switch (i % 10) {
      case 0:
        a.kind = kind::Blur{{x, y, 300, 200}};
        a.style.blurMode = i % 20 ? BlurMode::smooth : BlurMode::secure;
        break;
      case 1:
        a.kind = kind::Arrow{{x, y + 200}, {x + 300, y}};
        break;
      case 2:
        a.kind = kind::Line{{x, y}, {x + 300, y + 200}};
        break;
      case 3:
        a.kind = kind::Ellipse{{x, y, 300, 200}};
        break;
      case 4:
        a.kind = kind::Text{{x, y}, "Annotated text"};
        a.style.textBackground = TextBackground::label;
        break;
      case 5:
        a.kind = kind::Counter{{x + 50, y + 50}};
        break;
      case 6:
        a.kind = kind::Highlight{{x, y, 300, 60}};
        a.style.color = {1, 0.9, 0, 1};
        break;
      case 7:
        a.kind = kind::Pencil{{{x, y}, {x + 80, y + 120}, {x + 160, y + 40}, {x + 300, y + 200}}};
        break;
      default:
        break;
    }
    d.annotations.push_back(a);
  }
  Backdrop b;
  b.fill = fill::Wallpaper{"wall.png"};
  d.backdrop = b;
  return d;
}

struct Setup {
  Setup() {
    setDefaults(std::make_unique<MemoryDefaults>());
    registerDefaults();
    overrideEditorFoldersForTesting(dir.path());
    QDir().mkpath(editorFolders().wallpapers);
    QImage wall(4000, 3000, QImage::Format_RGB32);
    wall.fill(QColor(30, 90, 160));
    QPainter(&wall).fillRect(500, 500, 3000, 2000, QColor(200, 120, 40));
    wall.save(editorFolders().wallpapers + "/wall.png");
  }
  QTemporaryDir dir;
  QImage base = capture();
  EditorDocument doc = document();
};

Setup& setup() {
  static Setup s;
  return s;
}

// One arrow moved by a new distance each time, so every render meets one annotation it has not
// drawn before.
void moveOne(EditorDocument& doc, int step) {
  doc.annotations[1] = translated(doc.annotations[1], (step % 2 ? 1 : -1) * (step % 97 + 1), 0);
}

void Floor(benchmark::State& state) {
  Setup& s = setup();
  EffectCache effects;
  const QRectF canvas = backdropCanvasRect(s.doc, s.base, effects, true).canvas;
  for (auto _ : state) {
    QImage out(canvas.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-canvas.topLeft());
    p.drawImage(QPointF(0, 0), s.base);
    p.setPen(QPen(Qt::red, 8));
    for (const Annotation& a : s.doc.annotations) p.drawRect(annotationBounds(a, 2));
    p.end();
    benchmark::DoNotOptimize(out);
  }
}

void RenderCold(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    EffectCache effects;
    benchmark::DoNotOptimize(renderToImage(s.doc, s.base, effects));
  }
}

void RenderWarmOneMoved(benchmark::State& state) {
  Setup& s = setup();
  EditorDocument doc = s.doc;
  EffectCache effects;
  renderToImage(doc, s.base, effects);
  int step = 0;
  for (auto _ : state) {
    moveOne(doc, ++step);
    benchmark::DoNotOptimize(renderToImage(doc, s.base, effects));
  }
}

// The canvas's redraw: the same drawing into a buffer it keeps.
void RedrawWarmOneMoved(benchmark::State& state) {
  Setup& s = setup();
  EditorDocument doc = s.doc;
  EffectCache effects;
  const QRectF canvas = backdropCanvasRect(doc, s.base, effects, true).canvas;
  QImage out(canvas.size().toSize(), QImage::Format_ARGB32_Premultiplied);
  renderToImage(doc, s.base, effects);
  int step = 0;
  for (auto _ : state) {
    moveOne(doc, ++step);
    QPainter p(&out);
    p.translate(-canvas.topLeft());
    drawDocument(doc, s.base, p, effects, std::nullopt, true);
    p.end();
    benchmark::DoNotOptimize(out);
  }
}

// A drag on the canvas: one synthetic pointer move, the model's live change and the canvas's
// complete repaint, per iteration. The arrow is grabbed at its middle and moved back and forth.
void CanvasDragMove(benchmark::State& state) {
  Setup& s = setup();
  EditorModel model(s.doc, s.base, QString());
  model.setTool(Tool::select);
  EditorCanvas canvas(model);
  model.onChange = [&] { canvas.sizeToFit(); };
  canvas.show();
  for (int i = 0; i < 10 && !canvas.windowHandle()->isExposed(); ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  if (!canvas.windowHandle()->isExposed()) state.SkipWithError("the canvas never became exposed");
  const auto& arrow = std::get<kind::Arrow>(s.doc.annotations[1].kind);
  const QPointF grab = canvas.widgetRect(QRectF((arrow.from + arrow.to) / 2, QSizeF())).topLeft();
  auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, canvas.mapToGlobal(at), Qt::LeftButton, buttons, {});
    QApplication::sendEvent(&canvas, &event);
  };
  send(QEvent::MouseButtonPress, grab, Qt::LeftButton);
  canvas.repaint();
  int step = 0;
  for (auto _ : state) {
    send(QEvent::MouseMove, grab + QPointF((++step % 2) ? 5 : 0, 0), Qt::LeftButton);
    canvas.repaint();
  }
  send(QEvent::MouseButtonRelease, grab, Qt::NoButton);
}

BENCHMARK(Floor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RenderCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(RenderWarmOneMoved)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RedrawWarmOneMoved)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CanvasDragMove)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
