/*
 * Turns BGRA pictures into YUV 4:2:0 frames, either whole through one threaded scaling context or
 * by copying the previous result and converting only the changed blocks. The two-argument
 * convert() picks the way by the area of the blocks that blocksOf() makes of the region. Both ways
 * draw their frame from takeFrame(), which tells free memory by its reference count, so the clone
 * kept in last_ also protects those pixels from being overwritten.
 */
#include "platform/media/ffmpeg/FFmpegVideoConverter.h"

#include <algorithm>

namespace orvixel {

FFmpegVideoConverter::FFmpegVideoConverter(QSize output, int threads)
    : output_(output), threads_(threads) {}

void FFmpegVideoConverter::prepare(QSize input) {
  if (sws_ && input == input_) return;
  sws_.reset(sws_alloc_context());
  if (!sws_) throw MediaError(MediaError::Kind::other, QStringLiteral("Out of memory."));
  // sws_getContext() takes no thread count, so the context is set up through options, which must
  // all be in place before sws_init_context().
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

// The pool keeps one reference to each buffer, so a count of 1 means that everyone else has let
// go. The clone handed out shares the pixels and raises the count until it is freed. A reused
// frame still holds an old picture, so the caller must overwrite all of it.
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
  // With all 12 pooled frames in use, the new one stays outside the pool and its memory goes with
  // its last reference.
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
  // The pixels are borrowed, not referenced, so `source` has to live until the scaling call
  // returns.
  in->data[0] = const_cast<uint8_t*>(source.constBits());
  in->linesize[0] = int(source.bytesPerLine());
  ff::check(sws_scale_frame(sws_.get(), out.get(), in.get()), MediaError::Kind::other,
            "conversion");
  return out;
}

// For a 1920x1080 output, a change at x 70..130, y 30..40 widens to columns 64..192 and touches
// bands 0 and 1, giving two blocks 128 wide and 32 high. The last band starts at row 1056 and has
// 24 rows.
std::vector<FFmpegVideoConverter::Block> FFmpegVideoConverter::blocksOf(
    const QRegion& changed) const {
  const int w = output_.width(), h = output_.height();
  std::vector<std::vector<std::pair<int, int>>> spans(size_t((h + kBand - 1) / kBand));
  for (const QRect& r : changed) {
    const QRect inside = r & QRect(QPoint(0, 0), output_);
    if (inside.isEmpty()) continue;
    const int left = inside.left() / kColumns * kColumns;
    const int right = std::min(w, (inside.right() + kColumns) / kColumns * kColumns);
    for (int band = inside.top() / kBand; band <= inside.bottom() / kBand; ++band)
      spans[size_t(band)].emplace_back(left, right);
  }
  std::vector<Block> blocks;
  for (size_t band = 0; band < spans.size(); ++band) {
    auto& row = spans[band];
    std::sort(row.begin(), row.end());
    const int top = int(band) * kBand, rows = std::min(kBand, h - top);
    // Sorted by left edge, the spans merge in one pass: (0,64), (64,128), (256,320) become (0,128)
    // and (256,320), so no pixel is converted or counted twice.
    for (size_t i = 0; i < row.size();) {
      int right = row[i].second;
      size_t j = i + 1;
      for (; j < row.size() && row[j].first <= right; ++j) right = std::max(right, row[j].second);
      blocks.push_back({top, rows, row[i].first, right - row[i].first});
      i = j;
    }
  }
  return blocks;
}

void FFmpegVideoConverter::convertBlock(const QImage& image, AVFrame& out, const Block& b) {
  // Clearing has to come before the lookup, because `context` refers to an entry of the map.
  if (blockConverters_.size() > 64) blockConverters_.clear();  // widths seen long ago
  ff::Sws& context = blockConverters_[{b.width, b.rows}];
  if (!context)
    context.reset(sws_getContext(b.width, b.rows, AV_PIX_FMT_BGRA, b.width, b.rows,
                                 AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr));
  if (!context) throw MediaError(MediaError::Kind::other, QStringLiteral("Out of memory."));
  const uint8_t* src[4] = {image.constScanLine(b.top) + size_t(b.left) * 4, nullptr, nullptr,
                           nullptr};
  const int srcStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
  // Chroma planes are half as wide and high, so their offsets are halved: top 32, left 64 is
  // chroma row 16, column 32. The grid keeps these halves exact.
  uint8_t* dst[4] = {out.data[0] + size_t(b.top) * out.linesize[0] + b.left,
                     out.data[1] + size_t(b.top / 2) * out.linesize[1] + b.left / 2,
                     out.data[2] + size_t(b.top / 2) * out.linesize[2] + b.left / 2, nullptr};
  ff::check(sws_scale(context.get(), src, srcStride, 0, b.rows, dst, out.linesize),
            MediaError::Kind::other, "conversion");
}

ff::Frame FFmpegVideoConverter::convert(const QImage& image, const QRegion& changed) {
  // Blocks are read straight from the image and laid over the last frame, which needs such a
  // frame, a known region, equal sizes and four bytes per pixel.
  const bool plain =
      last_ && !changed.isEmpty() && image.size() == output_ &&
      (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32 ||
       image.format() == QImage::Format_ARGB32_Premultiplied);
  std::vector<Block> blocks;
  qint64 pixels = 0;
  if (plain) {
    blocks = blocksOf(changed);
    for (const Block& b : blocks) pixels += qint64(b.rows) * b.width;
  }
  // Past half the picture one threaded conversion of the whole is quicker.
  if (!plain || pixels * 2 > qint64(output_.width()) * output_.height()) {
    ff::Frame out = convert(image);
    last_.reset(av_frame_clone(out.get()));
    return out;
  }
  // last_ holds a reference to its buffer, so takeFrame() cannot return that same memory and the
  // copy runs between two separate frames.
  ff::Frame out = takeFrame();
  ff::check(av_frame_copy(out.get(), last_.get()), MediaError::Kind::other, "frame copy");
  for (const Block& b : blocks) convertBlock(image, *out, b);
  last_.reset(av_frame_clone(out.get()));
  return out;
}

}  // namespace orvixel
