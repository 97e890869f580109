#pragma once

#include <QImage>
#include <QString>

namespace orvixel {

// Reduced copies of image files, by their longer side. The aspect ratio is the source's, the
// source's orientation tag is applied (the result is upright), and an image already within the
// size is not enlarged. JPEG sources are reduced while decoding. Safe on any thread.

// The thumbnail, or a null image when the file is missing or not a readable image.
QImage makeThumbnail(const QString& filePath, int maxPixelSize);

// Writes the thumbnail as a JPEG (quality 0.9, 72 dpi) readable by the user only, replacing the
// destination atomically. Returns false, writing nothing, when the source cannot be read or the
// destination cannot be written.
bool tryWriteThumbnail(const QString& sourcePath, const QString& destinationPath, int maxPixelSize);

// tryWriteThumbnail for callers that carry on without a thumbnail: failures are not reported.
void writeThumbnail(const QString& sourcePath, const QString& destinationPath, int maxPixelSize);

// The same thumbnails from an image in memory, for callers that have just made it: the result
// is what the file-based functions give for that image stored as PNG, without reading it back.
// An image in memory carries no orientation tag, so none is applied. A null image gives a null
// thumbnail and writes nothing. (Not an overload of makeThumbnail, whose address callers take.)
QImage makeThumbnailFromImage(const QImage& image, int maxPixelSize);
bool tryWriteThumbnail(const QImage& image, const QString& destinationPath, int maxPixelSize);
void writeThumbnail(const QImage& image, const QString& destinationPath, int maxPixelSize);

}  // namespace orvixel
