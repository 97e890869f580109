/*
 * Rewrites a raw movie as an MP4, copying the video packets without re-encoding and mixing all
 * audio tracks into one AAC track. exportMP4() drives it from the video: before each video packet
 * is written, mixStep() pulls equal pieces from every AudioTrackReader and has Mp4Output encode
 * them until the audio has passed that packet's time. Audio left after the last video packet is
 * mixed next, then the encoder is flushed and the trailer written, in that order. Failures that
 * are checked leave as MediaError.
 */
#include "platform/media/ffmpeg/Mp4Export.h"

#include "platform/media/ffmpeg/FFmpeg.h"

#include <QFile>

#include <algorithm>
#include <deque>
#include <vector>

namespace orvixel::ff {
namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
// In samples per channel, about 21 ms at 48 kHz: time stamps that are off by no more than this do
// not break the run of samples.
constexpr int kSlack = 1024;

// One audio track of the raw movie, decoded to interleaved stereo float at 48 kHz on the
// movie's time line. Each track reads through a demuxer of its own, so a track with no samples
// never holds up the others.
class AudioTrackReader {
 public:
  AudioTrackReader(const QString& path, int index) : input_(ff::openInput(path)), index_(index) {
    // Discarding the other streams lets the demuxer skip their packets; decodeMore() still checks
    // the index of what it gets.
    for (unsigned i = 0; i < input_->nb_streams; ++i)
      if (int(i) != index) input_->streams[i]->discard = AVDISCARD_ALL;
    stream_ = input_->streams[index];
    decoder_ = ff::openDecoder(stream_, 1);
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, kChannels);
    SwrContext* raw = nullptr;
    ff::check(swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_FLT, kRate, &decoder_->ch_layout,
                                  decoder_->sample_fmt, decoder_->sample_rate, 0, nullptr),
              MediaError::Kind::fileReadCorruptFile, "audio conversion");
    swr_.reset(raw);
    ff::check(swr_init(swr_.get()), MediaError::Kind::fileReadCorruptFile, "audio conversion");
    packet_ = ff::makePacket();
    frame_ = ff::makeFrame();
  }

  // The decoder may be done while samples still wait in the buffer, so both have to be exhausted.
  bool ended() const { return ended_ && buffer_.empty(); }

  // Adds `frames` samples of this track, from where the last call ended, onto `mix`.
  void mixInto(float* mix, int frames) {
    while (!ended_ && int(buffer_.size()) < frames * kChannels) decodeMore();
    // At the end of a track fewer samples may be left than asked for. The rest of `mix` is then
    // left as it is, so a short track adds silence while the others go on.
    const int available = std::min<int>(frames * kChannels, int(buffer_.size()));
    for (int i = 0; i < available; ++i) mix[i] += buffer_[size_t(i)];
    buffer_.erase(buffer_.begin(), buffer_.begin() + available);
    position_ += frames;
  }

 private:
  // Takes one step: places a decoded frame if one is ready, otherwise feeds the decoder one
  // packet. It may add nothing to the buffer, so mixInto() calls it in a loop.
  void decodeMore() {
    const int got = avcodec_receive_frame(decoder_.get(), frame_.get());
    if (got >= 0) {
      place(*frame_);
      av_frame_unref(frame_.get());
      return;
    }
    // Other negative results, such as EAGAIN when the decoder wants more input, fall through to
    // reading the next packet.
    if (got == AVERROR_EOF) {
      ended_ = true;
      return;
    }
    const int rc = av_read_frame(input_.get(), packet_.get());
    if (rc == AVERROR_EOF) {
      // The null packet puts the decoder into draining: later calls receive the frames it still
      // holds and then AVERROR_EOF, which sets ended_.
      avcodec_send_packet(decoder_.get(), nullptr);
      return;
    }
    ff::check(rc, MediaError::Kind::fileReadUnknown, "audio");
    if (packet_->stream_index == index_) avcodec_send_packet(decoder_.get(), packet_.get());
    av_packet_unref(packet_.get());
  }

  // Appends a decoded frame at its time: silence before it when it starts later than where the
  // track stands, its overlap dropped when it starts earlier.
  void place(const AVFrame& frame) {
    // An upper bound that counts samples held inside the resampler; `n` below is the number really
    // written.
    const int capacity = swr_get_out_samples(swr_.get(), frame.nb_samples);
    std::vector<float> out(size_t(std::max(capacity, 0)) * kChannels);
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
    const int n = swr_convert(swr_.get(), planes, capacity,
                              const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    if (n <= 0) return;
    // A frame without a time stamp is taken to follow directly on what is queued.
    int64_t at = queuedEnd();
    if (frame.pts != AV_NOPTS_VALUE)
      at = av_rescale_q(frame.pts, stream_->time_base, AVRational{1, kRate});
    const int64_t gap = at - queuedEnd();
    int skip = 0;
    // With the track standing at 48000, a frame at 50000 gets 2000 samples of silence per channel
    // before it, and one at 48500 is simply appended. A frame of 1024 samples at 46500 lies 1500
    // back, so `skip` is capped at 1024 and the whole frame is dropped.
    if (gap > kSlack)
      buffer_.insert(buffer_.end(), size_t(gap) * kChannels, 0.0f);
    else if (gap < -kSlack)
      skip = int(std::min<int64_t>(-gap, n));
    buffer_.insert(buffer_.end(), out.begin() + skip * kChannels, out.begin() + n * kChannels);
  }

  // The track's position at the end of the buffer, in samples per channel since time 0; the buffer
  // itself counts single floats, two for each such sample.
  int64_t queuedEnd() const { return position_ + int64_t(buffer_.size()) / kChannels; }

  ff::Input input_;
  int index_;
  AVStream* stream_ = nullptr;
  ff::Codec decoder_;
  ff::Swr swr_;
  ff::Packet packet_;
  ff::Frame frame_;
  std::deque<float> buffer_;
  int64_t position_ = 0;  // samples handed out so far
  bool ended_ = false;
};

// The MP4 being written: one copied video track and, if asked for, one AAC track. The constructor
// adds all streams before it writes the header, since the muxer needs to know them by then.
class Mp4Output {
 public:
  Mp4Output(const QString& path, const AVStream& video, bool withAudio)
      : output_(ff::openOutput(path, "mp4")) {
    video_ = avformat_new_stream(output_.get(), nullptr);
    if (!video_) throw MediaError(MediaError::Kind::fileWriteUnknown);
    ff::check(avcodec_parameters_copy(video_->codecpar, video.codecpar),
              MediaError::Kind::fileWriteUnknown, "video track");
    // A tag from the source container may not be valid in MP4; zero lets the muxer choose its own.
    video_->codecpar->codec_tag = 0;
    // Only a wish: avformat_write_header() may pick another time base, so packets are rescaled to
    // the stream's actual one when they are written.
    video_->time_base = video.time_base;
    if (withAudio) openAudio();
    AVDictionary* options = nullptr;
    // Has the trailer step move the index to the front of the file, so playback can start before
    // the whole file is loaded.
    av_dict_set(&options, "movflags", "+faststart", 0);
    const int rc = avformat_write_header(output_.get(), &options);
    av_dict_free(&options);
    ff::check(rc, MediaError::Kind::fileWriteUnknown, "header");
  }

  AVStream* video() const { return video_; }
  bool hasAudio() const { return bool(encoder_); }
  double audioSeconds() const { return double(samples_) / kRate; }

  // av_interleaved_write_frame() takes over the packet's reference and leaves it blank, which is
  // why encodeAudio() can receive into the same packet again.
  void write(AVPacket* packet) {
    ff::check(av_interleaved_write_frame(output_.get(), packet), MediaError::Kind::fileWriteUnknown,
              "write");
  }

  // Encodes one piece of mixed audio (interleaved stereo); nullptr flushes the encoder.
  void encodeAudio(const float* samples, int frames) {
    if (samples) {
      ff::Frame frame = ff::makeFrame();
      frame->nb_samples = frames;
      frame->format = AV_SAMPLE_FMT_FLTP;
      frame->sample_rate = kRate;
      av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout);
      ff::check(av_frame_get_buffer(frame.get(), 0), MediaError::Kind::other, "audio frame");
      auto* l = reinterpret_cast<float*>(frame->data[0]);
      auto* r = reinterpret_cast<float*>(frame->data[1]);
      // The encoder wants planar samples, so left and right are split here. Summed tracks can go
      // beyond full scale: 0.7 + 0.6 = 1.3 is clamped to 1.0.
      for (int i = 0; i < frames; ++i) {
        l[i] = std::clamp(samples[2 * i], -1.0f, 1.0f);
        r[i] = std::clamp(samples[2 * i + 1], -1.0f, 1.0f);
      }
      // The time stamp is the count of samples sent before this frame, so audio times run on
      // without gaps. samples_ also tells audioSeconds() how far the audio has come.
      frame->pts = samples_;
      samples_ += frames;
      ff::check(avcodec_send_frame(encoder_.get(), frame.get()), MediaError::Kind::fileWriteUnknown,
                "audio encoder");
    } else {
      avcodec_send_frame(encoder_.get(), nullptr);
    }
    ff::Packet packet = ff::makePacket();
    // One frame may yield no packet or several, so packets are taken until the encoder wants more
    // input (EAGAIN) or, after a flush, has none left (EOF).
    for (;;) {
      const int rc = avcodec_receive_packet(encoder_.get(), packet.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
      ff::check(rc, MediaError::Kind::fileWriteUnknown, "audio encoder");
      av_packet_rescale_ts(packet.get(), encoder_->time_base, audio_->time_base);
      packet->stream_index = audio_->index;
      write(packet.get());
    }
  }

  int audioFrameSize() const { return encoder_->frame_size; }

  void finish() {
    ff::check(av_write_trailer(output_.get()), MediaError::Kind::fileWriteUnknown, "trailer");
    // Buffered writing can fail without an earlier call reporting it, so the I/O context's own
    // error is checked once everything is out.
    if (output_->pb->error < 0) throw MediaError(MediaError::Kind::fileWriteUnknown);
    output_.reset();
  }

 private:
  void openAudio() {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) throw MediaError(MediaError::Kind::fileWriteUnknown);
    encoder_.reset(avcodec_alloc_context3(codec));
    encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder_->sample_rate = kRate;
    av_channel_layout_default(&encoder_->ch_layout, kChannels);
    encoder_->bit_rate = 128000;
    encoder_->time_base = AVRational{1, kRate};
    // MP4 keeps the AAC configuration in the track header rather than in the packets. The flag
    // must be set before avcodec_open2(), and the parameters copied after it, when the encoder has
    // filled in that configuration.
    encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ff::check(avcodec_open2(encoder_.get(), codec, nullptr), MediaError::Kind::fileWriteUnknown,
              "audio encoder");
    audio_ = avformat_new_stream(output_.get(), nullptr);
    if (!audio_) throw MediaError(MediaError::Kind::fileWriteUnknown);
    audio_->time_base = encoder_->time_base;
    ff::check(avcodec_parameters_from_context(audio_->codecpar, encoder_.get()),
              MediaError::Kind::fileWriteUnknown, "audio track");
  }

  ff::Output output_;
  AVStream* video_ = nullptr;
  AVStream* audio_ = nullptr;
  ff::Codec encoder_;
  int64_t samples_ = 0;
};

// Mixes the next piece of every track into the output; false when all tracks have ended.
bool mixStep(std::vector<std::unique_ptr<AudioTrackReader>>& tracks, Mp4Output& out) {
  // A track notices its end only when asked for more than it has, so the final piece can be pure
  // silence.
  if (std::all_of(tracks.begin(), tracks.end(), [](const auto& t) { return t->ended(); }))
    return false;
  // The encoder takes frames of a fixed size, so each piece is exactly that long and the last one
  // is padded with zeros from `mix`.
  const int frames = out.audioFrameSize();
  std::vector<float> mix(size_t(frames) * kChannels, 0.0f);
  for (auto& track : tracks) track->mixInto(mix.data(), frames);
  out.encodeAudio(mix.data(), frames);
  return true;
}

}  // namespace

FinalMovie exportMP4(const QString& raw, const QString& output) {
  ff::Input input = ff::openInput(raw);
  const int videoIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (videoIndex < 0) throw MediaError(MediaError::Kind::fileReadCorruptFile);
  std::vector<int> audioIndices;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
      audioIndices.push_back(int(i));
    if (int(i) != videoIndex) input->streams[i]->discard = AVDISCARD_ALL;
  }
  // Points into `input`, which therefore has to stay open while packets are sent.
  const AVStream* video = input->streams[videoIndex];
  FinalMovie result;
  result.width = video->codecpar->width;
  result.height = video->codecpar->height;

  std::vector<std::unique_ptr<AudioTrackReader>> tracks;
  for (int index : audioIndices) tracks.push_back(std::make_unique<AudioTrackReader>(raw, index));

  // Done only after the raw movie and its audio decoders have opened, so a failure there leaves an
  // earlier output file in place.
  QFile::remove(output);
  {
    Mp4Output out(output, *video, !tracks.empty());
    // Each packet waits for the next one, which tells how long it lasts when the container did
    // not say; the last one lasts until the end of the track.
    ff::Packet held;
    // A packet at dts 100 without a duration gets 40 when the next one is at 140; a duration the
    // container gave is kept.
    auto send = [&](ff::Packet& packet, int64_t nextDts) {
      if (packet->duration <= 0 && nextDts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE)
        packet->duration = nextDts - packet->dts;
      const double at =
          packet->dts == AV_NOPTS_VALUE ? 0 : double(packet->dts) * av_q2d(video->time_base);
      // Audio up to the video's time goes first, so the muxer never waits long for either.
      while (out.hasAudio() && out.audioSeconds() <= at && mixStep(tracks, out)) {
      }
      av_packet_rescale_ts(packet.get(), video->time_base, out.video()->time_base);
      packet->stream_index = out.video()->index;
      packet->pos = -1;
      out.write(packet.get());
    };
    for (;;) {
      ff::Packet packet = ff::makePacket();
      const int rc = av_read_frame(input.get(), packet.get());
      if (rc == AVERROR_EOF) break;
      ff::check(rc, MediaError::Kind::fileReadUnknown, "video");
      if (packet->stream_index != videoIndex) continue;
      // The interleaving and the durations both work from dts, so pts stands in where it is not
      // given.
      if (packet->dts == AV_NOPTS_VALUE) packet->dts = packet->pts;
      if (held) send(held, packet->dts);
      held = std::move(packet);
    }
    if (held) {
      const int64_t start = video->start_time == AV_NOPTS_VALUE ? 0 : video->start_time;
      const int64_t end = video->duration > 0 ? start + video->duration : AV_NOPTS_VALUE;
      // For a track that starts at 0 and lasts 900 units, a last packet at 880 gets 20. Here the
      // track's end overrides any duration the packet already had.
      if (end != AV_NOPTS_VALUE && end > held->dts) held->duration = end - held->dts;
      send(held, AV_NOPTS_VALUE);
    }
    if (out.hasAudio()) {
      while (mixStep(tracks, out)) {
      }
      // The encoder still holds delayed samples, which have to come out before the trailer is
      // written.
      out.encodeAudio(nullptr, 0);
    }
    out.finish();
  }
  // The duration is read back from the finished file, in microseconds: 2500000 gives 2.5 s, and an
  // unknown duration gives 0.
  ff::Input written = ff::openInput(output);
  result.duration = written->duration > 0 ? double(written->duration) / AV_TIME_BASE : 0.0;
  return result;
}

}  // namespace orvixel::ff
