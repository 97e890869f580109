/*
 * Turns a raw screenshot into its stored form by drawing it onto fresh canvases: an optional
 * shrink to one pixel per point, then an optional border, then an optional backdrop. The border
 * follows the shrink so that it stays one stored pixel wide, and the backdrop surrounds the
 * bordered image. A step that cannot be carried out passes on the image it received, so a failure
 * costs the decoration and not the screenshot.
 */
#include "Orvixel/capture/ShotDecorations.h"

#include "Orvixel/core/Prefs.h"
#include "platform/defaults/Defaults.h"

#include "Orvixel/editor/BackdropPresets.h"
#include "Orvixel/editor/Renderer.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orvixel {
namespace {

// Premultiplied RGBA in the image's colour space (sRGB when it has none).
QImage makeCanvas(const QImage& like, QSize size) {
  QImage canvas(size, QImage::Format_RGBA8888_Premultiplied);
  if (canvas.isNull()) return canvas;
  canvas.setColorSpace(like.colorSpace().isValid() ? like.colorSpace()
                                                   : QColorSpace(QColorSpace::SRgb));
  // A new QImage holds uninitialised memory, so it must be cleared before anything is blended onto
  // it.
  canvas.fill(Qt::transparent);
  return canvas;
}

// The image on the backdrop preset that `shotBackground` names; none without such a preset or
// when the render fails.
std::optional<QImage> placeOnBackdropPreset(const QImage& image, double scale) {
  const QString name = defaults().stringValue(key::shotBackground);
  if (name.isEmpty()) return std::nullopt;
  const BackdropPresets presets = loadBackdropPresets();
  const auto preset = presets.find(name);
  if (preset == presets.end()) return std::nullopt;
  EditorDocument document;
  document.pixelSize = QSizeF(image.width(), image.height());
  document.scale = scale;
  document.backdrop = preset->second;
  EffectCache effects;
  return renderToImage(document, image, effects);
}

}  // namespace

std::optional<QImage> downscaleImage(const QImage& image, int longestSide) {
  if (image.isNull() || image.width() < 1 || image.height() < 1 || longestSide < 1)
    return std::nullopt;
  const double factor =
      std::min(1.0, double(longestSide) / double(std::max(image.width(), image.height())));
  // A 4000 x 2 image limited to 1000 gives a factor of 0.25; the height would truncate to 0, so it
  // is held at 1.
  const QSize size(std::max(1, int(std::trunc(image.width() * factor))),
                   std::max(1, int(std::trunc(image.height() * factor))));
  QImage canvas = makeCanvas(image, size);
  if (canvas.isNull()) return std::nullopt;
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), image);
  painter.end();
  return canvas;
}

QImage addShotBorder(const QImage& image) {
  QImage canvas = makeCanvas(image, image.size());
  if (canvas.isNull()) return image;
  QPainter painter(&canvas);
  painter.drawImage(QPointF(0, 0), image);
  QPen pen(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.6f));
  pen.setWidthF(1);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // The half-pixel inset runs the pen through the middle of the edge pixels: at width 100 the line
  // is centred on 0.5 and 99.5, in columns 0 and 99.
  painter.drawRect(QRectF(0.5, 0.5, image.width() - 1.0, image.height() - 1.0));
  painter.end();
  return canvas;
}

std::pair<QImage, double> applyShotDecorations(const QImage& image, double scale) {
  QImage working = image;
  double workingScale = scale;
  if (defaults().boolValue(key::shotRetina1x) && scale > 1) {
    // At scale 2, 2880 x 1800 pixels give a target of 1440 and thus 1440 x 900. The scale becomes
    // 1 only if the shrink succeeds, so pixels and scale stay in step.
    const double target = std::round(std::max(image.width(), image.height()) / scale);
    if (auto scaled = downscaleImage(image, int(target))) {
      working = *scaled;
      workingScale = 1;
    }
  }
  if (defaults().boolValue(key::shotBorder)) working = addShotBorder(working);
  if (auto framed = placeOnBackdropPreset(working, workingScale)) working = *framed;
  return {working, workingScale};
}

}  // namespace orvixel
