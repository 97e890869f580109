#pragma once

#include "Orvixel/editor/EditorDocument.h"
#include "Orvixel/editor/EditorJson.h"

#include <QRandomGenerator>

#include <ostream>

#include <QColor>
#include <QSize>

inline void PrintTo(const QColor& c, std::ostream* os) {
  *os << "rgba(" << c.red() << "," << c.green() << "," << c.blue() << "," << c.alpha() << ")";
}
inline void PrintTo(const QSize& s, std::ostream* os) {
  *os << s.width() << "x" << s.height();
}

namespace orvixel {
inline void PrintTo(const EditorDocument& d, std::ostream* os) {
  *os << documentToJson(d).toStdString();
}
}  // namespace orvixel

namespace orvixel::test {

inline Annotation makeAnnotation(AnnotationKind kind, Style style = {}) {
  return {QUuid::createUuid(), std::move(kind), style};
}

inline EditorDocument makeDocument(double width = 400, double height = 300, double scale = 1) {
  EditorDocument d;
  d.baseImageFile = QStringLiteral("base.png");
  d.pixelSize = {width, height};
  d.scale = scale;
  return d;
}

// A document of `count` annotations of every kind with arbitrary numbers, styles and backdrop,
// the same for the same seed.
inline EditorDocument generatedDocument(quint32 seed, int count) {
  QRandomGenerator rng(seed);
  auto num = [&] { return rng.bounded(4000.0) - 1000.0 + rng.bounded(1000) / 7.0; };
  auto pt = [&] { return QPointF(num(), num()); };
  auto rc = [&] { return QRectF(num(), num(), num(), num()); };
  auto color = [&] {
    return Rgba{rng.generateDouble(), rng.generateDouble(), rng.generateDouble(),
                rng.generateDouble()};
  };
  EditorDocument d = makeDocument(1 + rng.bounded(5000), 1 + rng.bounded(5000), 1 + rng.bounded(3));
  d.baseImageFile = QStringLiteral("Ünïcode \"name\".png");
  if (rng.bounded(2)) d.crop = rc();
  for (int i = 0; i < count; ++i) {
    AnnotationKind kind;
    switch (i % 10) {
      case 0:
        kind = kind::Arrow{pt(), pt()};
        break;
      case 1:
        kind = kind::Line{pt(), pt()};
        break;
      case 2:
        kind = kind::Rect{rc()};
        break;
      case 3:
        kind = kind::Ellipse{rc()};
        break;
      case 4:
        kind = kind::Text{pt(), QStringLiteral("line one\nline \"two\" ✓ %1").arg(i)};
        break;
      case 5:
        kind = kind::Blur{rc()};
        break;
      case 6:
        kind = kind::Highlight{rc()};
        break;
      case 7:
        kind = kind::Counter{pt()};
        break;
      case 8:
        kind = kind::Image{rc(), QStringLiteral("%1.png").arg(i)};
        break;
      default: {
        kind::Pencil pencil;
        for (int p = 0, n = int(rng.bounded(6)); p < n; ++p) pencil.points.push_back(pt());
        kind = pencil;
      }
    }
    Style style;
    style.color = color();
    style.strokeWidth = rng.bounded(30.0);
    style.filled = rng.bounded(2);
    style.cornerRadius = rng.bounded(20.0);
    style.fontSize = 8 + rng.bounded(80.0);
    style.textBackground = TextBackground(rng.bounded(3));
    style.blurMode = BlurMode(rng.bounded(2));
    if (rng.bounded(2)) style.textColor = color();
    d.annotations.push_back(makeAnnotation(kind, style));
  }
  if (rng.bounded(3)) {
    Backdrop b;
    switch (rng.bounded(4)) {
      case 0:
        b.fill = fill::Gradient{int(rng.bounded(25)) - 3};
        break;
      case 1:
        b.fill = fill::Color{color()};
        break;
      case 2:
        b.fill = fill::Wallpaper{QStringLiteral("/usr/share/backgrounds/a b.png")};
        break;
      default:
        b.fill = fill::Blurred{int(rng.bounded(3))};
    }
    b.padding = rng.bounded(200.0);
    b.inset = rng.bounded(40.0);
    b.autoBalance = rng.bounded(2);
    b.shadow = rng.bounded(100.0);
    b.cornerRadius = rng.bounded(40.0);
    b.alignment = int(rng.bounded(9));
    b.ratio = rng.bounded(3) ? 0 : rng.bounded(3.0);
    d.backdrop = b;
  }
  return d;
}

}  // namespace orvixel::test
