#pragma once

#include <QByteArray>
#include <QImage>

namespace orvixel {

// A standard PNG of the image, compressed in horizontal stripes on several threads: each stripe
// is deflated on its own and the pieces are joined into one zlib stream (each ends on a byte
// boundary with a sync flush, the checksum is combined), so any PNG reader reads it. Opaque
// formats are written as RGB, others as non-premultiplied RGBA; `dotsPerInch` goes into pHYs.
// Each row takes the filter that suits it best. A null image gives an empty result. Any thread.
QByteArray encodePng(const QImage& image, double dotsPerInch = 72, int level = 6);

}  // namespace orvixel
