/*
 * Decodes a movie's first-choice video track forwards and answers each asked time with the frame
 * showing then. frameAt() pulls frames through decodeNext() until one starts after that time; this
 * one waits in next_ while current_ is scaled by toImage(). Times must therefore not go back
 * without a seek(), which drops both frames and the decoder's state.
 */
#include "platform/media/ffmpeg/FFmpegMovieReader.h"

#include <cmath>

namespace orvixel {

FFmpegMovieReader::FFmpegMovieReader(const QString& path) : input_(ff::openInput(path)) {
  const int index = av_find_best_stream(input_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) throw MediaError(MediaError::Kind::fileReadCorruptFile);
  stream_ = input_->streams[index];
  // Packets of the other tracks are discarded by the demuxer, which saves reading them.
  for (unsigned i = 0; i < input_->nb_streams; ++i)
    if (int(i) != index) input_->streams[i]->discard = AVDISCARD_ALL;
  decoder_ = ff::openDecoder(stream_);
  packet_ = ff::makePacket();
  // The container's duration is in AV_TIME_BASE units (microseconds), the track's in its own time
  // base; if neither is known, the duration stays 0.
  if (input_->duration > 0)
    duration_ = double(input_->duration) / AV_TIME_BASE;
  else if (stream_->duration > 0)
    duration_ = double(stream_->duration) * av_q2d(stream_->time_base);
}

QSize FFmpegMovieReader::videoSize() const {
  return QSize(stream_->codecpar->width, stream_->codecpar->height);
}

void FFmpegMovieReader::seek(double seconds) {
  const int64_t ts = int64_t(seconds / av_q2d(stream_->time_base));
  if (av_seek_frame(input_.get(), stream_->index, ts, AVSEEK_FLAG_BACKWARD) < 0) return;
  // Frames buffered from the old position would otherwise come out first, and a decoder that has
  // reached its end takes no packets until flushed. A failed seek returns earlier and leaves the
  // position and frames as they were.
  avcodec_flush_buffers(decoder_.get());
  current_.reset();
  next_.reset();
  ended_ = drained_ = false;
}

// Asks the decoder for a frame first and feeds it one packet whenever it wants more input. Once
// reading ends, a null packet makes it release the frames it still holds; drained_ stops the loop
// if it keeps asking for input after that.
bool FFmpegMovieReader::decodeNext() {
  ff::Frame frame = ff::makeFrame();
  for (;;) {
    const int rc = avcodec_receive_frame(decoder_.get(), frame.get());
    if (rc >= 0) {
      next_ = std::move(frame);
      return true;
    }
    if (rc == AVERROR_EOF || drained_) return false;
    if (rc != AVERROR(EAGAIN)) return false;
    if (!ended_) {
      const int read = av_read_frame(input_.get(), packet_.get());
      if (read < 0) {
        ended_ = true;
        avcodec_send_packet(decoder_.get(), nullptr);
        continue;
      }
      if (packet_->stream_index == stream_->index)
        avcodec_send_packet(decoder_.get(), packet_.get());
      av_packet_unref(packet_.get());
    } else {
      drained_ = true;
    }
  }
}

std::optional<QImage> FFmpegMovieReader::frameAt(double seconds, QSize box) {
  const double base = av_q2d(stream_->time_base);
  auto startOf = [&](const AVFrame& f) {
    const int64_t pts = f.best_effort_timestamp != AV_NOPTS_VALUE ? f.best_effort_timestamp : f.pts;
    return pts == AV_NOPTS_VALUE ? 0.0 : double(pts) * base;
  };
  // A small tolerance keeps a frame at exactly t from losing to rounding of the time bases.
  const double limit = seconds + 1e-6;
  // With frames at 0, 0.033 and 0.067 s, asking for 0.05 leaves 0.033 in current_ and 0.067 in
  // next_. Asking for 0.06 then decodes nothing, and after the last frame current_ keeps
  // answering.
  for (;;) {
    if (!next_ && !decodeNext()) break;
    if (startOf(*next_) > limit) {
      // Asked before the first frame: the first frame is what shows.
      if (!current_) current_ = std::move(next_);
      break;
    }
    current_ = std::move(next_);
  }
  if (!current_) return std::nullopt;
  const QSize size = fitted(QSize(current_->width, current_->height), box);
  if (size.isEmpty()) return std::nullopt;
  QImage image = toImage(*current_, size);
  if (image.isNull()) return std::nullopt;
  return image;
}

QImage FFmpegMovieReader::toImage(const AVFrame& frame, QSize size) {
  // sws_getCachedContext() reuses or frees the context it is given, so ownership is released to it
  // and the result taken back.
  sws_.reset(sws_getCachedContext(sws_.release(), frame.width, frame.height,
                                  AVPixelFormat(frame.format), size.width(), size.height(),
                                  AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!sws_) return {};
  // swscale may write a little past a row's end and the last row: the buffer gets room for it.
  const int stride = FFALIGN(size.width() * 4, 64);
  auto* buffer = static_cast<uchar*>(av_malloc(size_t(stride) * (size.height() + 1)));
  if (!buffer) return {};
  // The image owns the buffer from here and frees it with its last copy, so the failure return
  // below leaks nothing.
  QImage image(
      buffer, size.width(), size.height(), stride, QImage::Format_RGB32,
      [](void* p) { av_free(p); }, buffer);
  uint8_t* dst[4] = {buffer, nullptr, nullptr, nullptr};
  int strides[4] = {stride, 0, 0, 0};
  if (sws_scale(sws_.get(), frame.data, frame.linesize, 0, frame.height, dst, strides) <= 0)
    return {};
  return image;
}

}  // namespace orvixel
