#include "platform/media/ffmpeg/FFmpegVideoConverter.h"

#include <algorithm>

namespace orvixel {

FFmpegVideoConverter::FFmpegVideoConverter(QSize output, int threads)
    : output_(output), threads_(threads) {}

void FFmpegVideoConverter::prepare(QSize input) {
  if (sws_ && input == input_) return;
  sws_.reset(sws_alloc_context());
  if (!sws_) throw MediaError(MediaError::Kind::other, QStringLiteral("Out of memory."));
  SwsContext* s = sws_.get();
  av_opt_set_int(s, "srcw", input.width(), 0);
  av_opt_set_int(s, "srch", input.height(), 0);
  av_opt_set_int(s, "src_format", AV_PIX_FMT_BGRA, 0);
  av_opt_set_int(s, "dstw", output_.width(), 0);
  av_opt_set_int(s, "dsth", output_.height(), 0);
  av_opt_set_int(s, "dst_format", AV_PIX_FMT_YUV420P, 0);
  av_opt_set_int(s, "sws_flags", input == output_ ? SWS_POINT : SWS_BILINEAR, 0);
  av_opt_set_int(s, "threads", threads_, 0);
  ff::check(sws_init_context(s, nullptr, nullptr), MediaError::Kind::other, "conversion");
  input_ = input;
}

ff::Frame FFmpegVideoConverter::takeFrame() {
  auto unused = [](const AVFrame& f) {
    for (AVBufferRef* b : f.buf)
      if (b && av_buffer_get_ref_count(b) > 1) return false;
    return true;
  };
  for (const ff::Frame& f : pool_)
    if (unused(*f)) return ff::Frame(av_frame_clone(f.get()));
  ff::Frame fresh = ff::allocVideoFrame(AV_PIX_FMT_YUV420P, output_.width(), output_.height());
  fresh->color_range = AVCOL_RANGE_MPEG;
  if (pool_.size() >= kPoolSize) return fresh;
  pool_.push_back(std::move(fresh));
  return ff::Frame(av_frame_clone(pool_.back().get()));
}

ff::Frame FFmpegVideoConverter::convert(const QImage& image) {
  QImage source = image;
  if (source.format() != QImage::Format_RGB32 && source.format() != QImage::Format_ARGB32 &&
      source.format() != QImage::Format_ARGB32_Premultiplied)
    source = source.convertToFormat(QImage::Format_RGB32);
  prepare(source.size());
  ff::Frame out = takeFrame();
  ff::Frame in = ff::makeFrame();
  in->format = AV_PIX_FMT_BGRA;
  in->width = source.width();
  in->height = source.height();
  in->data[0] = const_cast<uint8_t*>(source.constBits());
  in->linesize[0] = int(source.bytesPerLine());
  ff::check(sws_scale_frame(sws_.get(), out.get(), in.get()), MediaError::Kind::other,
            "conversion");
  return out;
}

std::vector<std::pair<int, int>> FFmpegVideoConverter::bandsOf(const QRegion& changed) const {
  // Bands on a fixed grid of kBand rows (even, so 4:2:0 chroma rows stay whole), merged where
  // they meet.
  const int h = output_.height();
  std::vector<std::pair<int, int>> rows;
  for (const QRect& r : changed) {
    const int top = std::clamp(r.top(), 0, h - 1) / kBand * kBand;
    const int end = std::min(h, (std::max(r.bottom() + 1, top + 1) + kBand - 1) / kBand * kBand);
    rows.emplace_back(top, end);
  }
  std::sort(rows.begin(), rows.end());
  std::vector<std::pair<int, int>> bands;
  for (const auto& [top, end] : rows) {
    if (!bands.empty() && top <= bands.back().second)
      bands.back().second = std::max(bands.back().second, end);
    else
      bands.emplace_back(top, end);
  }
  return bands;
}

void FFmpegVideoConverter::convertRows(const QImage& image, AVFrame& out, int top, int rows) {
  ff::Sws& context = rows == kBand ? band_ : tail_;
  context.reset(sws_getCachedContext(context.release(), output_.width(), rows, AV_PIX_FMT_BGRA,
                                     output_.width(), rows, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr,
                                     nullptr, nullptr));
  if (!context) throw MediaError(MediaError::Kind::other, QStringLiteral("Out of memory."));
  const uint8_t* src[4] = {image.constScanLine(top), nullptr, nullptr, nullptr};
  const int srcStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
  uint8_t* dst[4] = {out.data[0] + size_t(top) * out.linesize[0],
                     out.data[1] + size_t(top / 2) * out.linesize[1],
                     out.data[2] + size_t(top / 2) * out.linesize[2], nullptr};
  ff::check(sws_scale(context.get(), src, srcStride, 0, rows, dst, out.linesize),
            MediaError::Kind::other, "conversion");
}

ff::Frame FFmpegVideoConverter::convert(const QImage& image, const QRegion& changed) {
  const bool plain =
      last_ && !changed.isEmpty() && image.size() == output_ &&
      (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32 ||
       image.format() == QImage::Format_ARGB32_Premultiplied);
  std::vector<std::pair<int, int>> bands;
  int total = 0;
  if (plain) {
    bands = bandsOf(changed);
    for (const auto& [top, end] : bands) total += end - top;
  }
  if (!plain || total * 2 > output_.height()) {
    ff::Frame out = convert(image);
    last_.reset(av_frame_clone(out.get()));
    return out;
  }
  // Whole bands, so that the two converters (a band, the picture's last rows) are reused.
  ff::Frame out = takeFrame();
  ff::check(av_frame_copy(out.get(), last_.get()), MediaError::Kind::other, "frame copy");
  const int h = output_.height();
  for (const auto& [top, end] : bands)
    for (int row = top; row < end; row += kBand)
      convertRows(image, *out, row, std::min(kBand, h - row));
  last_.reset(av_frame_clone(out.get()));
  return out;
}

}  // namespace orvixel
