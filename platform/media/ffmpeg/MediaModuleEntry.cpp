// The media module's entry: the FFmpeg implementations behind MediaModule.
#include "platform/media/MediaModule.h"
#include "platform/media/ffmpeg/FFmpegMovieReader.h"
#include "platform/media/ffmpeg/FFmpegMovieWriter.h"
#include "platform/media/ffmpeg/FFmpegVideoConverter.h"
#include "platform/media/ffmpeg/Mp4Export.h"

namespace orvixel {
namespace {

// Adapts FFmpegVideoConverter to the VideoConverter interface, keeping its state from one call to
// the next.
class Converter final : public VideoConverter {
 public:
  Converter(QSize output, int threads) : converter_(output, threads) {}
  VideoFrame convert(const QImage& image, const QRegion& changed) override {
    // Ownership moves out of ff::Frame together with the matching deleter. Freeing the frame drops
    // its buffer reference, which lets the converter's pool use that memory again.
    return VideoFrame(converter_.convert(image, changed).release(), ff::FrameDeleter());
  }
  QSize outputSize() const override { return converter_.outputSize(); }

 private:
  FFmpegVideoConverter converter_;
};

// Holds no state: each call builds a new object or runs one export, and a MediaError thrown on the
// way passes through to the caller.
class Module final : public MediaModule {
 public:
  std::unique_ptr<MovieWriter> movieWriter(const QString& path,
                                           const MovieSettings& settings) override {
    return std::make_unique<FFmpegMovieWriter>(path, settings);
  }
  std::unique_ptr<VideoConverter> videoConverter(QSize output, int threads) override {
    return std::make_unique<Converter>(output, threads);
  }
  std::unique_ptr<MovieReader> movieReader(const QString& path) override {
    return std::make_unique<FFmpegMovieReader>(path);
  }
  FinalMovie exportMP4(const QString& raw, const QString& output) override {
    return ff::exportMP4(raw, output);
  }
};

}  // namespace
}  // namespace orvixel

// C linkage keeps the symbol name unmangled, and default visibility exports it even from a build
// that hides symbols. The module is made on the first call and stays owned here, so callers must
// not delete it.
extern "C" __attribute__((visibility("default"))) orvixel::MediaModule* orvixelMediaModule() {
  static orvixel::Module module;
  return &module;
}
