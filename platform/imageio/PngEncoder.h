#pragma once

#include <QByteArray>
#include <QImage>

// Writing captured images as PNG. The desktop offers no faster PNG facility than zlib itself, so
// this layer compresses with zlib on Qt's thread pool. Every image format is written here: Qt's
// own PNG writer would load every installed image-format plugin on the way.

namespace orvixel {

// A standard PNG of the image that any reader decodes to exactly the pixels, alpha, colour space
// and text Qt's PNG writer would have stored: indexed images as palettes, grey as grey, 16-bit
// formats at 16 bits, every other format as 8-bit RGB (opaque) or non-premultiplied RGBA, a valid
// colour space as an embedded ICC profile named by its description, and `dotsPerInch` in pHYs.
// The rows are deflated in horizontal stripes on several threads at zlib `level`, the pieces
// joined into one zlib stream (each ends byte-aligned with a sync flush, the checksums are
// combined), each row taking the filter that suits it best, except that a stripe's first row
// takes None or Sub. A stripe list before the image data lets our reader (PngDecoder.h) inflate
// and unfilter 8-bit RGB and RGBA in parallel. A null image, an indexed image without colours or
// a failed encoding gives an empty result. Levels are zlib's, except that level 6, the default,
// bounds zlib's match search: on screen pictures that takes about half the time for files some
// 4 % larger. Any thread.
QByteArray encodePng(const QImage& image, double dotsPerInch = 72, int level = 6);

// The same with stripes of `rowsPerStripe` rows (the last may be shorter) rather than one per
// thread. A stripe list before the image data says where they lie (PngStripes.h).
QByteArray encodePngInStripes(const QImage& image, double dotsPerInch, int level,
                              int rowsPerStripe);

}  // namespace orvixel
