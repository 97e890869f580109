/*
 * Turns 32-bit pictures into YUV 4:2:0 frames of the fixed output size. The one-argument convert()
 * scales the whole picture; the other copies its previous result and reconverts only the band of
 * rows that changed. Output buffers come from a small pool and are reused once nobody else refers
 * to them. The frame in last_ is the base for the next partial conversion, so each two-argument
 * call must replace it.
 */
#include "platform/media/VideoConverter.h"

#include <algorithm>

namespace orvixel {

VideoConverter::VideoConverter(QSize output, int threads) : output_(output), threads_(threads) {}

void VideoConverter::prepare(QSize input) {
  if (sws_ && input == input_) return;
  sws_.reset(sws_alloc_context());
  if (!sws_) throw MediaError(MediaError::Kind::other, QStringLiteral("Out of memory."));
  SwsContext* s = sws_.get();
  // Sizes, formats and the thread count have to be set before sws_init_context(), which builds the
  // scaler from them.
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

// A pooled frame is free when its buffers have a single reference, the pool's own. The returned
// clone shares those buffers and keeps them busy until its last holder drops it.
ff::Frame VideoConverter::takeFrame() {
  auto unused = [](const AVFrame& f) {
    for (AVBufferRef* b : f.buf)
      if (b && av_buffer_get_ref_count(b) > 1) return false;
    return true;
  };
  for (const ff::Frame& f : pool_)
    if (unused(*f)) return ff::Frame(av_frame_clone(f.get()));
  ff::Frame fresh = ff::allocVideoFrame(AV_PIX_FMT_YUV420P, output_.width(), output_.height());
  fresh->color_range = AVCOL_RANGE_MPEG;
  // When all pooled frames are busy and the pool is full, the new frame stays outside it and is
  // freed by its last holder.
  if (pool_.size() >= kPoolSize) return fresh;
  pool_.push_back(std::move(fresh));
  return ff::Frame(av_frame_clone(pool_.back().get()));
}

ff::Frame VideoConverter::convert(const QImage& image) {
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
  // The pixels are borrowed, not copied; `source` keeps them alive until the scaling is done.
  in->data[0] = const_cast<uint8_t*>(source.constBits());
  in->linesize[0] = int(source.bytesPerLine());
  ff::check(sws_scale_frame(sws_.get(), out.get(), in.get()), MediaError::Kind::other,
            "conversion");
  return out;
}

ff::Frame VideoConverter::convert(const QImage& image, const QRect& changed) {
  // The band path cannot scale or change the pixel format, and beyond half the height it is given
  // up for a full conversion.
  const bool whole =
      !last_ || changed.isNull() || image.size() != output_ ||
      (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32 &&
       image.format() != QImage::Format_ARGB32_Premultiplied) ||
      changed.height() * 2 > output_.height();
  if (whole) {
    ff::Frame out = convert(image);
    last_.reset(av_frame_clone(out.get()));
    return out;
  }
  // Whole rows, an even number from an even one (4:2:0 chroma covers two rows), in bands of 32
  // so that the band's converter is mostly reused.
  const int h = output_.height();
  // Changed rows 101 to 110 give top = 100 and rows = (110 + 2 - 100 + 31) & ~31 = 32; near the
  // bottom edge, h - top limits the band.
  const int top = std::clamp(changed.top(), 0, h - 1) & ~1;
  const int rows = std::min(h - top, (changed.bottom() + 2 - top + 31) & ~31);
  ff::Frame out = takeFrame();
  // last_ still holds its buffers, so takeFrame() cannot have returned them and the copy never
  // overwrites its own source.
  ff::check(av_frame_copy(out.get(), last_.get()), MediaError::Kind::other, "frame copy");
  band_.reset(sws_getCachedContext(band_.release(), output_.width(), rows, AV_PIX_FMT_BGRA,
                                   output_.width(), rows, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr,
                                   nullptr, nullptr));
  if (!band_) throw MediaError(MediaError::Kind::other, QStringLiteral("Out of memory."));
  const uint8_t* src[4] = {image.constScanLine(top), nullptr, nullptr, nullptr};
  const int srcStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
  uint8_t* dst[4] = {out->data[0] + size_t(top) * out->linesize[0],
                     out->data[1] + size_t(top / 2) * out->linesize[1],
                     out->data[2] + size_t(top / 2) * out->linesize[2], nullptr};
  ff::check(sws_scale(band_.get(), src, srcStride, 0, rows, dst, out->linesize),
            MediaError::Kind::other, "conversion");
  last_.reset(av_frame_clone(out.get()));
  return out;
}

}  // namespace orvixel
