#include "platform/media/GifWriter.h"

#include "platform/media/MediaError.h"

#include <QFile>

#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace orvixel {
namespace {

struct AttrDeleter {
  void operator()(liq_attr* a) const noexcept { liq_attr_destroy(a); }
};
struct ImageDeleter {
  void operator()(liq_image* i) const noexcept { liq_image_destroy(i); }
};
struct ResultDeleter {
  void operator()(liq_result* r) const noexcept { liq_result_destroy(r); }
};
struct MapDeleter {
  void operator()(ColorMapObject* m) const noexcept { GifFreeMapObject(m); }
};

[[noreturn]] void writeFailed() {
  throw MediaError(MediaError::Kind::fileWriteUnknown);
}

bool close(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = int((a >> shift) & 0xff) - int((b >> shift) & 0xff);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

}  // namespace

GifWriter::GifWriter(const QString& path, QSize size, Quality quality)
    : path_(path), size_(size), quality_(quality) {
  if (size.isEmpty() || size.width() > 65535 || size.height() > 65535) writeFailed();
  int error = 0;
  gif_ = EGifOpenFileName(QFile::encodeName(path).constData(), false, &error);
  if (!gif_) writeFailed();
  EGifSetGifVersion(gif_, true);
  if (EGifPutScreenDesc(gif_, size.width(), size.height(), 8, 0, nullptr) != GIF_OK) {
    EGifCloseFile(gif_, &error);
    gif_ = nullptr;
    QFile::remove(path_);
    writeFailed();
  }
  writeLoop();
}

GifWriter::~GifWriter() {
  if (!gif_) return;
  int error = 0;
  EGifCloseFile(gif_, &error);
  QFile::remove(path_);
}

void GifWriter::writeLoop() {
  static const char kApp[] = "NETSCAPE2.0";
  const unsigned char loop[3] = {1, 0, 0};  // loop for ever
  if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
      EGifPutExtensionBlock(gif_, 11, kApp) != GIF_OK ||
      EGifPutExtensionBlock(gif_, 3, loop) != GIF_OK || EGifPutExtensionTrailer(gif_) != GIF_OK)
    writeFailed();
}

void GifWriter::addFrame(const QImage& source, double delay) {
  if (!gif_) writeFailed();
  const QImage image = source.size() == size_
                           ? source.convertToFormat(QImage::Format_RGB32)
                           : source.scaled(size_, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .convertToFormat(QImage::Format_RGB32);
  const int w = size_.width(), h = size_.height();
  const bool first = reference_.empty();
  if (first) reference_.assign(size_t(w) * h, 0);

  // Which pixels changed, and the rectangle around them.
  std::vector<uint8_t> changed(size_t(w) * h, 0);
  int left = w, top = h, right = -1, bottom = -1;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    uint32_t* ref = reference_.data() + size_t(y) * w;
    uint8_t* mark = changed.data() + size_t(y) * w;
    for (int x = 0; x < w; ++x) {
      if (!first && close(row[x], ref[x], quality_.tolerance)) continue;
      mark[x] = 1;
      ref[x] = row[x];
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  const double shown = std::max(0.02, delay);
  const int centiseconds =
      std::max(2, int(std::lround((elapsed_ + shown) * 100) - std::lround(elapsed_ * 100)));
  elapsed_ += shown;
  if (right < 0) {
    // Nothing changed: one transparent pixel carries the delay.
    const uint8_t index = 0;
    writeFrame(&index, QRect(0, 0, 1, 1), {0u}, 0, centiseconds);
    return;
  }
  const QRect rect(QPoint(left, top), QPoint(right, bottom));
  std::vector<uint8_t> rgba(size_t(rect.width()) * rect.height() * 4);
  bool anyTransparent = false;
  for (int y = 0; y < rect.height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(rect.y() + y));
    const uint8_t* mark = changed.data() + size_t(rect.y() + y) * w;
    uint8_t* out = rgba.data() + size_t(y) * rect.width() * 4;
    for (int x = 0; x < rect.width(); ++x, out += 4) {
      const int sx = rect.x() + x;
      if (!mark[sx]) {
        out[0] = out[1] = out[2] = out[3] = 0;
        anyTransparent = true;
        continue;
      }
      const uint32_t p = row[sx];
      out[0] = uint8_t(p >> 16);
      out[1] = uint8_t(p >> 8);
      out[2] = uint8_t(p);
      out[3] = 255;
    }
  }

  std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
  if (!attr) writeFailed();
  liq_set_speed(attr.get(), quality_.speed);
  std::unique_ptr<liq_image, ImageDeleter> input(
      liq_image_create_rgba(attr.get(), rgba.data(), rect.width(), rect.height(), 0));
  if (!input) writeFailed();
  liq_result* raw = nullptr;
  if (liq_image_quantize(input.get(), attr.get(), &raw) != LIQ_OK || !raw) writeFailed();
  std::unique_ptr<liq_result, ResultDeleter> result(raw);
  liq_set_dithering_level(result.get(), quality_.dithering);
  std::vector<uint8_t> indices(size_t(rect.width()) * rect.height());
  if (liq_write_remapped_image(result.get(), input.get(), indices.data(), indices.size()) != LIQ_OK)
    writeFailed();
  const liq_palette* palette = liq_get_palette(result.get());
  std::vector<uint32_t> colours;
  int transparent = -1;
  for (unsigned i = 0; i < palette->count; ++i) {
    const liq_color& c = palette->entries[i];
    if (anyTransparent && c.a < 128 && transparent < 0) transparent = int(i);
    colours.push_back(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
  }
  writeFrame(indices.data(), rect, colours, transparent, centiseconds);
}

void GifWriter::writeFrame(const uint8_t* indices, const QRect& rect,
                           const std::vector<uint32_t>& palette, int transparent,
                           int centiseconds) {
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = centiseconds;
  control.TransparentColor = transparent < 0 ? NO_TRANSPARENT_COLOR : transparent;
  GifByteType extension[4];
  const size_t length = EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_OK)
    writeFailed();

  int count = 2;
  while (count < int(palette.size())) count *= 2;
  std::unique_ptr<ColorMapObject, MapDeleter> map(GifMakeMapObject(count, nullptr));
  if (!map) writeFailed();
  for (int i = 0; i < count; ++i) {
    const uint32_t c = i < int(palette.size()) ? palette[size_t(i)] : 0;
    map->Colors[i] = GifColorType{GifByteType(c >> 16), GifByteType(c >> 8), GifByteType(c)};
  }
  if (EGifPutImageDesc(gif_, rect.x(), rect.y(), rect.width(), rect.height(), false, map.get()) !=
      GIF_OK)
    writeFailed();
  for (int y = 0; y < rect.height(); ++y)
    if (EGifPutLine(gif_, const_cast<GifPixelType*>(indices + size_t(y) * rect.width()),
                    rect.width()) != GIF_OK)
      writeFailed();
  ++frames_;
}

void GifWriter::finish() {
  if (!gif_) writeFailed();
  int error = 0;
  const int rc = EGifCloseFile(gif_, &error);
  gif_ = nullptr;
  if (rc != GIF_OK) {
    QFile::remove(path_);
    writeFailed();
  }
}

}  // namespace orvixel
