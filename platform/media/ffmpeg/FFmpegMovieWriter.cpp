/*
 * Encodes pictures and sound as they arrive and writes them to a QuickTime file. Pictures go from
 * appendVideo() through encodeVideo() to writePacket(); samples wait in a track's fifo until
 * drainAudio() can cut frames of the encoder's size for encodeAudio(). Video key frames decide
 * where one fragment ends and the next begins. The first failure sets failed_, after which appends
 * are refused, and finish() still closes the file but returns false.
 */
#include "platform/media/ffmpeg/FFmpegMovieWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace orvixel {
namespace {

constexpr AVRational kVideoTimeBase{1, 90000};
constexpr int64_t kNanos = 1000000000;
// Audio that arrives within this many samples of where the track stands continues it as is:
// capture clocks jitter by a few milliseconds from buffer to buffer.
constexpr int kAudioSlack = 1024;

// Rounds to the nearest tick without overflowing in between: 33333333 ns becomes 3000.
int64_t toVideoPts(int64_t t) {
  return av_rescale(t, kVideoTimeBase.den, kNanos);
}

}  // namespace

// `queued` is also the track's clock, telling where the next sample belongs. Until something
// fails, queued - encoded is what waits in the fifo. The stream belongs to output_ and is gone
// after close().
struct FFmpegMovieWriter::AudioTrack {
  ff::Codec codec;
  AVStream* stream = nullptr;
  ff::Fifo fifo;
  int64_t queued = 0;   // samples pushed into the fifo since the track's start
  int64_t encoded = 0;  // samples handed to the encoder
};

FFmpegMovieWriter::FFmpegMovieWriter(QString path, const MovieSettings& settings)
    : path_(std::move(path)), settings_(settings) {
  if (settings_.width < 2 || settings_.height < 2 || settings_.fps < 1)
    throw MediaError(MediaError::Kind::fileWriteUnknown);
  // A folder that cannot be made is not reported here; opening the output then fails and throws.
  QDir().mkpath(QFileInfo(path_).absolutePath());
  QFile::remove(path_);
  output_ = ff::openOutput(path_, "mov");
  // All tracks must exist before the header is written, video first so that the audio tracks
  // follow it.
  openVideo();
  for (int i = 0; i < settings_.audioTracks; ++i) openAudio();
  AVDictionary* options = nullptr;
  // The index at the start stays empty and fragments are cut only on request, which encodeVideo()
  // makes. With fragmentSeconds at 0 the muxer writes a single index at the end.
  if (settings_.fragmentSeconds > 0)
    av_dict_set(&options, "movflags", "+empty_moov+frag_custom", 0);
  std::unique_ptr<AVDictionary, ff::DictDeleter> owned(options);
  // avformat_write_header() frees the dictionary it gets and puts the unused options in its place,
  // so ownership is given up for the call and taken back before check() may throw.
  AVDictionary* raw = owned.release();
  const int rc = avformat_write_header(output_.get(), &raw);
  owned.reset(raw);
  ff::check(rc, MediaError::Kind::fileWriteUnknown, "header");
  avio_flush(output_->pb);
  open_ = true;
}

// Without finish() or cancel() the file is closed with no trailer and stays on disk.
FFmpegMovieWriter::~FFmpegMovieWriter() = default;

void FFmpegMovieWriter::openVideo() {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (!codec)
    throw MediaError(MediaError::Kind::fileWriteUnknown, QStringLiteral("No H.264 encoder."));
  video_.reset(avcodec_alloc_context3(codec));
  AVCodecContext* c = video_.get();
  c->width = settings_.width;
  c->height = settings_.height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = kVideoTimeBase;
  c->framerate = AVRational{settings_.fps, 1};
  c->bit_rate = settings_.videoBitRate;
  // The encoder counts this limit in frames, for example 60 at 30 fps and 2 s. Frames may come
  // further apart than that, so appendVideo() also forces key frames by time.
  c->gop_size = std::max(1, int(settings_.fps * settings_.maxKeyFrameInterval));
  c->max_b_frames = 0;  // frames leave in the order they came: a frame's time is final at once
  c->profile = FF_PROFILE_H264_HIGH;
  c->color_range = AVCOL_RANGE_MPEG;
  // The container keeps the stream headers in the track's description, so the encoder puts them in
  // its extradata instead of the packets. The flag is needed before opening, and the parameters
  // are copied after it.
  c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(c->priv_data, "preset", settings_.preset, 0);
  av_opt_set(c->priv_data, "profile", "high", 0);
  // The fastest presets leave out everything that makes a stream High profile; the 8×8
  // transform costs little and puts it there.
  av_opt_set(c->priv_data, "x264-params", "8x8dct=1:trellis=0", 0);
  ff::check(avcodec_open2(c, codec, nullptr), MediaError::Kind::fileWriteUnknown, "video encoder");
  videoStream_ = avformat_new_stream(output_.get(), nullptr);
  if (!videoStream_) throw MediaError(MediaError::Kind::fileWriteUnknown);
  videoStream_->time_base = kVideoTimeBase;
  ff::check(avcodec_parameters_from_context(videoStream_->codecpar, c),
            MediaError::Kind::fileWriteUnknown, "video track");
}

void FFmpegMovieWriter::openAudio() {
  auto track = std::make_unique<AudioTrack>();
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec)
    throw MediaError(MediaError::Kind::fileWriteUnknown, QStringLiteral("No AAC encoder."));
  track->codec.reset(avcodec_alloc_context3(codec));
  AVCodecContext* c = track->codec.get();
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c->sample_rate = kSampleRate;
  av_channel_layout_default(&c->ch_layout, kChannels);
  c->bit_rate = settings_.audioBitRate;
  c->time_base = AVRational{1, kSampleRate};
  c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  ff::check(avcodec_open2(c, codec, nullptr), MediaError::Kind::fileWriteUnknown, "audio encoder");
  track->stream = avformat_new_stream(output_.get(), nullptr);
  if (!track->stream) throw MediaError(MediaError::Kind::fileWriteUnknown);
  track->stream->time_base = c->time_base;
  ff::check(avcodec_parameters_from_context(track->stream->codecpar, c),
            MediaError::Kind::fileWriteUnknown, "audio track");
  // The encoder's frame size is known only once it is open. The fifo grows when more is written,
  // so four frames is just its starting room.
  track->fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, kChannels, c->frame_size * 4));
  audio_.push_back(std::move(track));
}

bool FFmpegMovieWriter::appendVideo(const AVFrame& frame, int64_t t) {
  if (!open_ || failed_) return false;
  const int64_t pts = toVideoPts(t);
  if (pts <= lastVideoPts_) return false;
  // The clone shares the pixels but has its own fields, so the time and picture type can be set
  // without touching the caller's frame.
  ff::Frame copy(av_frame_clone(&frame));
  if (!copy) return false;
  copy->pts = pts;
  const int64_t interval = int64_t(settings_.maxKeyFrameInterval * kVideoTimeBase.den);
  const int64_t frameTicks = kVideoTimeBase.den / settings_.fps;
  copy->pict_type = AV_PICTURE_TYPE_NONE;
  // Half a frame of leeway keeps a slightly early frame from putting the key frame off by one
  // more. At 30 fps and 2 s, the key frame is due from 180000 - 1500 = 178500 ticks after the last
  // one. The first frame has no predecessor and always becomes one.
  if (lastKeyPts_ == INT64_MIN || pts - lastKeyPts_ >= interval - frameTicks / 2) {
    copy->pict_type = AV_PICTURE_TYPE_I;
    lastKeyPts_ = pts;
  }
  lastVideoPts_ = pts;
  // Kept for finish(), which may have to show this picture again.
  lastFrame_.reset(av_frame_clone(&frame));
  if (!encodeVideo(copy.get())) return false;
  ++videoFrames_;
  return true;
}

// Hands one frame to the encoder and writes every packet that is ready; a null frame makes it give
// out what it still holds. The returns of !(failed_ = true) record the failure and yield false in
// one step.
bool FFmpegMovieWriter::encodeVideo(AVFrame* frame) {
  if (avcodec_send_frame(video_.get(), frame) < 0) return !(failed_ = true);
  ff::Packet packet = ff::makePacket();
  for (;;) {
    const int rc = avcodec_receive_packet(video_.get(), packet.get());
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return !(failed_ = true);
    // Counts key frames the encoder chose itself, so the next forced one is measured from them.
    // Packet times are still in 1/90000 s here, as writePacket() converts them only later.
    if (packet->flags & AV_PKT_FLAG_KEY) lastKeyPts_ = std::max(lastKeyPts_, packet->pts);
    if (packet->duration <= 0) packet->duration = kVideoTimeBase.den / settings_.fps;
    const bool newFragment =
        settings_.fragmentSeconds > 0 && (packet->flags & AV_PKT_FLAG_KEY) &&
        packet->pts - fragmentStart_ >= int64_t(settings_.fragmentSeconds * kVideoTimeBase.den);
    // The fragment is closed before the key packet is written, so the next one starts with a
    // picture that decodes by itself. Audio goes first to land in the old fragment; less than a
    // full encoder frame stays in the fifo. The null packet ends the fragment, and the flush hands
    // it to the system, so it survives the end of the process.
    if (newFragment) {
      for (auto& track : audio_)
        if (!drainAudio(*track, false)) return false;
      if (av_write_frame(output_.get(), nullptr) < 0) return !(failed_ = true);
      avio_flush(output_->pb);
      fragmentStart_ = packet->pts;
    }
    if (!writePacket(packet.get(), video_.get(), videoStream_)) return false;
  }
}

bool FFmpegMovieWriter::appendAudio(int track, const float* samples, int frames, int64_t t) {
  if (!open_ || failed_ || track < 0 || track >= int(audio_.size()) || frames <= 0) return false;
  AudioTrack& a = *audio_[size_t(track)];
  const int64_t at = av_rescale(t, kSampleRate, kNanos);
  std::vector<float> left, right;
  // Positive when the samples start after the track's end, negative when they overlap it. Up to
  // 1024 samples either way, about 21 ms, they are simply appended.
  const int64_t gap = at - a.queued;
  int skip = 0;
  if (gap > kAudioSlack) {
    // Silence where the source delivered nothing, in bounded pieces.
    std::vector<float> zeros(4096, 0.0f);
    // A gap of 8000 samples is filled with 4096 and then 3904 zeros. Draining after each piece
    // keeps a long silence from piling up in the fifo.
    for (int64_t rest = gap; rest > 0; rest -= int64_t(zeros.size())) {
      const int n = int(std::min<int64_t>(rest, int64_t(zeros.size())));
      void* planes[2] = {zeros.data(), zeros.data()};
      if (av_audio_fifo_write(a.fifo.get(), planes, n) < n) return !(failed_ = true);
      a.queued += n;
      if (!drainAudio(a, false)) return false;
    }
  } else if (gap < -kAudioSlack) {
    // With the track at 48000 and a buffer of 4800 samples starting at 46000, the first 2000 are
    // dropped and 2800 kept. A buffer that lies wholly in the past is dropped and still counts as
    // success.
    skip = int(std::min<int64_t>(-gap, frames));
  }
  const int n = frames - skip;
  if (n <= 0) return true;
  left.resize(size_t(n));
  right.resize(size_t(n));
  // The encoder takes planar samples, so the interleaved pairs are split into one array per
  // channel.
  for (int i = 0; i < n; ++i) {
    left[size_t(i)] = samples[2 * (i + skip)];
    right[size_t(i)] = samples[2 * (i + skip) + 1];
  }
  void* planes[2] = {left.data(), right.data()};
  if (av_audio_fifo_write(a.fifo.get(), planes, n) < n) return !(failed_ = true);
  a.queued += n;
  return drainAudio(a, false);
}

bool FFmpegMovieWriter::drainAudio(AudioTrack& a, bool flush) {
  const int size = a.codec->frame_size;
  // The encoder wants frames of exactly its own size, and only the last may be shorter. `flush`
  // lets that remainder out, so it is used only when the track ends.
  while (av_audio_fifo_size(a.fifo.get()) >= size ||
         (flush && av_audio_fifo_size(a.fifo.get()) > 0)) {
    const int n = std::min(size, av_audio_fifo_size(a.fifo.get()));
    ff::Frame frame = ff::makeFrame();
    frame->nb_samples = n;
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = kSampleRate;
    av_channel_layout_copy(&frame->ch_layout, &a.codec->ch_layout);
    if (av_frame_get_buffer(frame.get(), 0) < 0) return !(failed_ = true);
    if (av_audio_fifo_read(a.fifo.get(), reinterpret_cast<void**>(frame->data), n) < n)
      return !(failed_ = true);
    // The audio time base is one sample, so the count of samples encoded so far is the frame's
    // time.
    frame->pts = a.encoded;
    a.encoded += n;
    if (!encodeAudio(a, frame.get())) return false;
  }
  return true;
}

bool FFmpegMovieWriter::encodeAudio(AudioTrack& a, AVFrame* frame) {
  if (avcodec_send_frame(a.codec.get(), frame) < 0) return !(failed_ = true);
  ff::Packet packet = ff::makePacket();
  for (;;) {
    const int rc = avcodec_receive_packet(a.codec.get(), packet.get());
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return !(failed_ = true);
    if (!writePacket(packet.get(), a.codec.get(), a.stream)) return false;
  }
}

bool FFmpegMovieWriter::writePacket(AVPacket* packet, AVCodecContext* codec, AVStream* stream) {
  // The muxer may choose another time base for the stream when the header is written, so times are
  // converted from the encoder's here.
  av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
  packet->stream_index = stream->index;
  if (av_write_frame(output_.get(), packet) < 0) return !(failed_ = true);
  return true;
}

bool FFmpegMovieWriter::finish(int64_t end) {
  if (!open_) return false;
  const int64_t frameTicks = kVideoTimeBase.den / settings_.fps;
  // The repeated picture starts one frame before the end, so its own length reaches it: for 5 s at
  // 30 fps, 450000 - 3000 = 447000. It is left out when the last real frame is already that late.
  const int64_t last = toVideoPts(end) - frameTicks;
  // A screen that stopped changing still counts: the last picture stays until the end.
  if (!failed_ && lastFrame_ && last > lastVideoPts_) {
    ff::Frame copy(av_frame_clone(lastFrame_.get()));
    if (copy) {
      copy->pts = last;
      copy->pict_type = AV_PICTURE_TYPE_NONE;
      lastVideoPts_ = last;
      encodeVideo(copy.get());
    }
  }
  // A null frame empties the encoder, and no frame can be sent after it, so the repeated picture
  // has to come first. The result is read from failed_ afterwards.
  if (!failed_) encodeVideo(nullptr);
  for (auto& track : audio_) {
    if (failed_) break;
    if (drainAudio(*track, true)) encodeAudio(*track, nullptr);
  }
  bool ok = !failed_;
  // The trailer is written even after a failure, since this call also frees what the muxer
  // allocated for the header; the result stays false.
  if (av_write_trailer(output_.get()) < 0) ok = false;
  // Writes are buffered, so an error such as a full disk may show only in the handle, which must
  // be checked before close() frees it.
  if (output_->pb && output_->pb->error < 0) ok = false;
  close();
  return ok;
}

void FFmpegMovieWriter::cancel() {
  // After finish() this does nothing, so a completed movie is never removed.
  if (!open_) return;
  close();
  QFile::remove(path_);
}

void FFmpegMovieWriter::close() {
  // Appends are refused from here on, because resetting the output closes the file and frees the
  // streams the tracks point to.
  open_ = false;
  output_.reset();
}

}  // namespace orvixel
