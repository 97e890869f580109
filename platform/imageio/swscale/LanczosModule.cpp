// The scaler module: Lanczos resampling over libswscale, which only this module links.
#include <QColorSpace>
#include <QImage>
#include <QSize>

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <memory>

namespace orvixel {
namespace {

struct ContextDeleter {
  void operator()(SwsContext* c) const { sws_freeContext(c); }
};

// What lanczosScale() promises, for a non-empty image and size.
QImage scale(const QImage& image, QSize size) {
  // Premultiplied BGRA in memory on little-endian machines; scaling premultiplied values keeps
  // the edges of transparent areas clean.
  const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  std::unique_ptr<SwsContext, ContextDeleter> context(
      sws_getContext(source.width(), source.height(), AV_PIX_FMT_BGRA, size.width(), size.height(),
                     AV_PIX_FMT_BGRA, SWS_LANCZOS | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                     nullptr, nullptr));
  if (!context) return {};
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return {};
  const uint8_t* src[4] = {source.constBits(), nullptr, nullptr, nullptr};
  const int srcStride[4] = {int(source.bytesPerLine()), 0, 0, 0};
  uint8_t* dst[4] = {out.bits(), nullptr, nullptr, nullptr};
  const int dstStride[4] = {int(out.bytesPerLine()), 0, 0, 0};
  if (sws_scale(context.get(), src, srcStride, 0, source.height(), dst, dstStride) != size.height())
    return {};
  // The filter's ringing can lift a colour above its alpha, which premultiplied pixels forbid.
  for (int y = 0; y < out.height(); ++y) {
    uchar* p = out.scanLine(y);
    for (int x = 0; x < out.width(); ++x, p += 4)
      for (int c = 0; c < 3; ++c) p[c] = std::min(p[c], p[3]);
  }
  out.setColorSpace(image.colorSpace());
  out.setDevicePixelRatio(image.devicePixelRatio());
  return out;
}

}  // namespace
}  // namespace orvixel

// The scaled picture goes into `out`: a C entry hands no C++ value back.
extern "C" __attribute__((visibility("default"))) void orvixelLanczosScale(const QImage& image,
                                                                           const QSize& size,
                                                                           QImage& out) {
  out = orvixel::scale(image, size);
}
