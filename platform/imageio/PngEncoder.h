#pragma once

#include <QByteArray>
#include <QImage>

// Writing captured images as PNG. The desktop offers no faster PNG facility than zlib itself, so
// this layer compresses with zlib on Qt's thread pool and leaves formats it has no fast path for
// to Qt's own PNG writer.

namespace orvixel {

// A standard PNG of the image that any reader decodes to exactly the pixels, alpha and colour
// space Qt's PNG writer would have stored: opaque formats as RGB, others as non-premultiplied
// RGBA, a valid colour space as an embedded ICC profile named by its description, and
// `dotsPerInch` in pHYs. Images with 8 bits per channel (what captures come in) are deflated in
// horizontal stripes on several threads at zlib `level`, the pieces joined into one zlib stream
// (each ends byte-aligned with a sync flush, the checksums are combined), each row taking the
// filter that suits it best, except that a stripe's first row takes None or Sub. A stripe list
// before the image data lets our reader (PngDecoder.h) inflate and unfilter them in parallel. Other
// formats (grey, indexed, 16-bit, float) and images carrying text go through Qt's writer. A null
// image or a failed encoding gives an empty result. Levels are zlib's, except that level 6, the
// default, bounds zlib's match search: on screen pictures that takes about half the time for files
// some 4 % larger. Any thread.
QByteArray encodePng(const QImage& image, double dotsPerInch = 72, int level = 6);

// The same with stripes of `rowsPerStripe` rows (the last may be shorter) rather than one per
// thread. A stripe list before the image data says where they lie (PngStripes.h).
QByteArray encodePngInStripes(const QImage& image, double dotsPerInch, int level,
                              int rowsPerStripe);

}  // namespace orvixel
