#include "Orvixel/editor/ImageFilters.h"

#include "Orvixel/core/BlurredThumbnail.h"

#include <QColorSpace>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <memory>

namespace orvixel {
namespace {

struct SwsFree {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};

int clampByte(double v) {
  return std::clamp(int(std::lround(v)), 0, 255);
}

}  // namespace

std::optional<QImage> blurredPart(const QImage& image, const QRect& rect, double sigma) {
  const QRect part = rect.intersected(image.rect());
  if (part.isEmpty()) return std::nullopt;
  const int margin = int(std::ceil(3 * sigma));
  const QRect around = part.adjusted(-margin, -margin, margin, margin).intersected(image.rect());
  const QImage blurred = gaussianBlurClamped(image.copy(around), sigma);
  if (blurred.isNull()) return std::nullopt;
  return blurred.copy(part.translated(-around.topLeft()));
}

QImage colorControls(const QImage& image, double brightness, double saturation) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb p = row[x];
      const double r = qRed(p) + brightness * 255, g = qGreen(p) + brightness * 255,
                   b = qBlue(p) + brightness * 255;
      const double luma = 0.2125 * r + 0.7154 * g + 0.0721 * b;
      row[x] = qRgba(clampByte(luma + (r - luma) * saturation),
                     clampByte(luma + (g - luma) * saturation),
                     clampByte(luma + (b - luma) * saturation), qAlpha(p));
    }
  }
  return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::optional<QImage> lanczosScaled(const QImage& image, const QSize& size) {
  if (image.isNull() || size.isEmpty()) return std::nullopt;
  // Premultiplied pixels scale without dark fringes at transparent edges.
  const QImage source = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  QImage out(size, QImage::Format_RGBA8888_Premultiplied);
  if (out.isNull()) return std::nullopt;
  std::unique_ptr<SwsContext, SwsFree> scaler(
      sws_getContext(source.width(), source.height(), AV_PIX_FMT_RGBA, size.width(), size.height(),
                     AV_PIX_FMT_RGBA, SWS_LANCZOS | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
  if (!scaler) return std::nullopt;
  const uint8_t* srcPlanes[] = {source.constBits()};
  const int srcStrides[] = {int(source.bytesPerLine())};
  uint8_t* dstPlanes[] = {out.bits()};
  const int dstStrides[] = {int(out.bytesPerLine())};
  if (sws_scale(scaler.get(), srcPlanes, srcStrides, 0, source.height(), dstPlanes, dstStrides) !=
      size.height())
    return std::nullopt;
  // The filter's ringing can lift a colour above its alpha, which premultiplied pixels forbid.
  for (int y = 0; y < out.height(); ++y) {
    uchar* p = out.scanLine(y);
    for (int x = 0; x < out.width(); ++x, p += 4)
      for (int c = 0; c < 3; ++c) p[c] = std::min(p[c], p[3]);
  }
  out.setColorSpace(image.colorSpace());
  return out;
}

}  // namespace orvixel
