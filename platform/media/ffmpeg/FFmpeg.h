#pragma once

// Owners of FFmpeg's objects: every context, frame and packet is held by one of these, so an
// early return or a throw frees it.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/media/MediaError.h"

#include <QString>

#include <memory>

namespace orvixel::ff {

struct InputDeleter {
  void operator()(AVFormatContext* c) const noexcept { avformat_close_input(&c); }
};
struct OutputDeleter {
  void operator()(AVFormatContext* c) const noexcept;
};
struct CodecDeleter {
  void operator()(AVCodecContext* c) const noexcept { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const noexcept { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const noexcept { av_packet_free(&p); }
};
struct SwsDeleter {
  void operator()(SwsContext* s) const noexcept { sws_freeContext(s); }
};
struct SwrDeleter {
  void operator()(SwrContext* s) const noexcept { swr_free(&s); }
};
struct FifoDeleter {
  void operator()(AVAudioFifo* f) const noexcept { av_audio_fifo_free(f); }
};
struct DictDeleter {
  void operator()(AVDictionary* d) const noexcept { av_dict_free(&d); }
};

using Input = std::unique_ptr<AVFormatContext, InputDeleter>;
using Output = std::unique_ptr<AVFormatContext, OutputDeleter>;
using Codec = std::unique_ptr<AVCodecContext, CodecDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Sws = std::unique_ptr<SwsContext, SwsDeleter>;
using Swr = std::unique_ptr<SwrContext, SwrDeleter>;
using Fifo = std::unique_ptr<AVAudioFifo, FifoDeleter>;

Frame makeFrame();
Packet makePacket();

// FFmpeg's text for an error code.
QString errorText(int code);

// Throws MediaError(kind) with FFmpeg's text appended when `code` is negative; returns it.
int check(int code, MediaError::Kind kind, const char* what);

// Opens a file for reading and reads its stream information. Throws MediaError
// (fileReadUnknown, or fileReadCorruptFile when it is not a movie we can read).
Input openInput(const QString& path);

// Opens an output file of `format` ("mov", "mp4", ...) with its file handle; throws
// fileWriteUnknown. The header is not written yet.
Output openOutput(const QString& path, const char* format);

// A decoder for `stream`, opened, using `threads` threads (0: automatic). Throws.
Codec openDecoder(const AVStream* stream, int threads = 0);

// A freshly allocated frame of `format` and size with its buffers. Throws.
Frame allocVideoFrame(AVPixelFormat format, int width, int height);

}  // namespace orvixel::ff
