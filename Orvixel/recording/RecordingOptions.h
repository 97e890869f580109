#pragma once

#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>

namespace orvixel {

struct RecordingOptions {
  int fps = 30;
  bool maxResolution1080p = true;  // at most 1920 on the long side and 1080 on the short one
  bool retina1x = false;           // one pixel per point
  bool systemAudio = true;
  std::optional<QString> micID;  // absent: no microphone track
  bool showsCursor = true;
  QList<uint32_t> visibleWindows;  // our windows that stay in the picture
};

struct RecordingStats {
  int64_t frames = 0;
  int64_t droppedFrames = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const RecordingStats&, const RecordingStats&) = default;
};

// The even pixel size of the video for a measured rectangle (points) at `scale`, capped to
// 1920 × 1080 when asked (never enlarged). Throws CaptureError(displayNotFound) below 2 pixels.
QSize recordingVideoSize(QSizeF points, double scale, bool maxResolution1080p);

// The encoder's average bit rate: width × height × max(fps, 20) × 0.04 bits per second.
int64_t recordingBitRate(QSize size, int fps);

}  // namespace orvixel
