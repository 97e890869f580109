#pragma once

#include <QImage>
#include <QSize>

namespace orvixel {

// High-quality resampling (Lanczos, through libswscale) of a bitmap to a new pixel size. Returns
// a null image for an empty image or size, or when the scaler cannot be made. Premultiplied
// ARGB32 out, with the source's colour space and device pixel ratio. Any thread.
QImage lanczosScale(const QImage& image, QSize size);

}  // namespace orvixel
