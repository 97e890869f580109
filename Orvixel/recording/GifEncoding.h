#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace orvixel {

// Makes an endlessly looping GIF of the first `limit` seconds of a movie, sampled every 1/`fps`
// seconds (the frame at exactly each time), scaled to at most `width` pixels wide (and 4 ×
// `width` high, never enlarged). With `optimize`, runs of frames whose 16 × 16 grey thumbnails
// are equal become one frame shown for the whole run. Frames are written as they come; only the
// frame whose delay is still growing is held. Blocking.
//
// Throws MediaError: the movie's read error, or fileWriteUnknown when no frame was produced
// (then no file is left) or the file cannot be written.
void encodeGIF(const QString& source, const QString& destination, int fps, int width, double limit,
               bool optimize);

// The 256-byte grey signature frames are compared by.
QByteArray frameSignature(const QImage& image);

// Writes the movie's picture at min(duration / 2, 1 s), fitted into 1280 × 1280, as a JPEG of
// quality 0.8, and returns it. Throws MediaError (the read error; fileWriteUnknown when the file
// cannot be written).
QImage posterFrame(const QString& source, const QString& destination);

}  // namespace orvixel
