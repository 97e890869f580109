#pragma once

#include <QImage>

namespace orvixel {

// The blurred copy shown behind a card's hover controls: a Gaussian blur with sigma = the longer
// side in pixels / 22, the edge pixels extended outwards so the borders do not fade, cropped back
// to the picture's own extent. It has the picture's size in points but a quarter of its pixel
// density (its device pixel ratio says so), which the blur makes invisible; draw it into the
// picture's rectangle. A null image when `image` is null.
QImage makeBlurredThumbnail(const QImage& image);

// A Gaussian blur of `image` (approximated by three box passes, exact enough for a backdrop) whose
// edges clamp to the border pixels. Returns ARGB32 premultiplied.
QImage gaussianBlurClamped(const QImage& image, double sigma);

}  // namespace orvixel
