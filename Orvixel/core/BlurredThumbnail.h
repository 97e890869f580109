#pragma once

#include <QImage>

namespace orvixel {

// The blurred copy shown behind a card's hover controls: a Gaussian blur with sigma = the longer
// side in pixels / 22, the edge pixels extended outwards so the borders do not fade, cropped back
// to the picture's own size, with the same device pixel ratio. A null image when `image` is null.
QImage makeBlurredThumbnail(const QImage& image);

// A Gaussian blur of `image` (approximated by three box passes, exact enough for a backdrop) whose
// edges clamp to the border pixels. Returns ARGB32 premultiplied.
QImage gaussianBlurClamped(const QImage& image, double sigma);

}  // namespace orvixel
