#pragma once

// Movies made on the spot for the media tests: solid frames whose colour tells which frame it
// is, and sine tones on the audio tracks, written by the program's own movie writer. Header-only
// so that only the tests that use it link the media layer.

#include "platform/media/ffmpeg/FFmpeg.h"
#include "platform/media/ffmpeg/FFmpegMovieWriter.h"
#include "platform/media/ffmpeg/FFmpegVideoConverter.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <cmath>
#include <functional>
#include <vector>

namespace orvixel::test {

struct SyntheticMovie {
  int width = 320;
  int height = 240;
  int fps = 10;
  double seconds = 2;
  std::vector<double> toneHz;  // one audio track per entry; 0 writes silence
  double amplitude = 0.5;
  // The colour of frame k; frames whose colour equals the previous one's are not written (as a
  // still screen gives no frames), so the movie holds only changes.
  std::function<QColor(int)> colour = [](int k) {
    return QColor::fromHsv((k * 37) % 360, 255, 255);
  };
  bool finish = true;
};

inline void writeSyntheticMovie(const QString& path, const SyntheticMovie& m) {
  MovieSettings settings;
  settings.width = m.width;
  settings.height = m.height;
  settings.fps = m.fps;
  settings.videoBitRate = int64_t(m.width) * m.height * std::max(m.fps, 20) * 0.04;
  settings.audioTracks = int(m.toneHz.size());
  settings.preset = "ultrafast";
  FFmpegMovieWriter writer(path, settings);
  FFmpegVideoConverter converter(QSize(m.width, m.height), 1);
  const int frames = int(std::lround(m.seconds * m.fps));
  const int64_t frameNs = 1000000000LL / m.fps;
  const int perFrame = FFmpegMovieWriter::kSampleRate / m.fps;
  std::vector<float> samples(size_t(perFrame) * 2);
  QColor last;
  for (int k = 0; k < frames; ++k) {
    const QColor c = m.colour(k);
    if (k == 0 || c != last) {
      QImage image(m.width, m.height, QImage::Format_RGB32);
      image.fill(c);
      ff::Frame frame = converter.convert(image);
      writer.appendVideo(*frame, k * frameNs);
      last = c;
    }
    for (size_t track = 0; track < m.toneHz.size(); ++track) {
      for (int i = 0; i < perFrame; ++i) {
        const double t = double(k * perFrame + i) / FFmpegMovieWriter::kSampleRate;
        const float v = float(m.amplitude * std::sin(2 * M_PI * m.toneHz[track] * t));
        samples[size_t(2 * i)] = samples[size_t(2 * i + 1)] = v;
      }
      writer.appendAudio(int(track), samples.data(), perFrame, k * frameNs);
    }
  }
  if (m.finish) writer.finish(frames * frameNs);
}

}  // namespace orvixel::test
