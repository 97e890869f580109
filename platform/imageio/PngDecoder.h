#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

#include <optional>

// Reading images back, the PNGs our encoder writes faster than Qt's reader can: their stripes
// (PngStripes.h) are inflated and unfiltered side by side on Qt's thread pool. Every other file,
// and any of ours that does not check out in full, is read by Qt's reader, so the result is always
// the image Qt would have given.

namespace orvixel {

// The image of `png` when it is an 8-bit RGB or RGBA PNG carrying a stripe list that adds up, with
// nothing in it but IHDR, iCCP, pHYs, the list, one IDAT and IEND, every CRC and the Adler-32
// right, and within Qt's allocation limit. It matches what Qt's reader makes of the same bytes:
// format RGB32 or ARGB32, resolution from pHYs, colour space from iCCP. Otherwise nothing, and
// the caller reads the file the ordinary way. Any thread.
std::optional<QImage> decodeStripedPng(QByteArrayView png);

struct DecodedImage {
  QImage image;   // null when the file couldn't be read
  QString error;  // Qt's reader's message then
};

// The image in the file at `path`, as QImageReader would read it, our striped PNGs in parallel.
DecodedImage decodeImageFile(const QString& path);

}  // namespace orvixel
