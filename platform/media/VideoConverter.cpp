#include "platform/media/VideoConverter.h"

namespace orvixel {

VideoConverter::VideoConverter(QSize output, int threads) : output_(output), threads_(threads) {}

void VideoConverter::prepare(QSize input) {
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

ff::Frame VideoConverter::convert(const QImage& image) {
  QImage source = image;
  if (source.format() != QImage::Format_RGB32 && source.format() != QImage::Format_ARGB32 &&
      source.format() != QImage::Format_ARGB32_Premultiplied)
    source = source.convertToFormat(QImage::Format_RGB32);
  prepare(source.size());
  ff::Frame out = ff::allocVideoFrame(AV_PIX_FMT_YUV420P, output_.width(), output_.height());
  out->color_range = AVCOL_RANGE_MPEG;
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

}  // namespace orvixel
