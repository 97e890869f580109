#pragma once

#include <QByteArray>
#include <QImage>

class QIODevice;
class QImageReader;

// Reading and writing an image through the one codec its format needs. Given a format, Qt's
// writer still asks every installed format plugin in turn whether it writes it, and the reader
// does the same while it may detect the format from the content; each plugin asked is loaded and
// stays in the process for good. These helpers go to the format's own codec instead.

namespace orvixel {

// Writes `image` to the open `device` as JPEG at `quality` (0-100) through the JPEG plugin alone;
// Qt's writer is the fallback when that plugin cannot be loaded on its own. False when the image
// could not be written.
bool writeJpeg(QIODevice& device, const QImage& image, int quality);

// Sets `reader`'s format from the signature at the start of its data (PNG, JPEG, GIF) and turns
// its content detection off, so that only that format's codec is used. Data of any other kind, or
// a device that does not open, leaves the reader as it was. Call before reading.
void pinImageFormat(QImageReader& reader);

// The format named by the signature at the start of `head` ("png", "jpeg", "gif"), or empty.
QByteArray formatOfSignature(const QByteArray& head);

}  // namespace orvixel
