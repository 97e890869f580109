#pragma once

#include <QString>

namespace orvixel {

struct FinalMovie {
  int width = 0;
  int height = 0;
  double duration = 0;  // seconds, of the written file
};

// Rewrites a raw recording into an MPEG-4 file laid out for progressive playback (its index
// before its media data): the video packets are copied unchanged, every audio track is decoded
// and mixed into one stereo AAC track. Blocking; run it off the main thread.
//
// Throws MediaError: fileReadCorruptFile when the movie has no video track (before any output
// is made), fileReadUnknown when reading fails, fileWriteUnknown when writing fails (a write
// error ends the pass at once). A partial output is left for the caller to remove.
FinalMovie exportMP4(const QString& raw, const QString& output);

}  // namespace orvixel
