#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <optional>

namespace orvixel {

// Pure image filters; safe on any thread.

// The part `rect` of a Gaussian blur (sigma in pixels) of the whole image whose edge pixels repeat
// outward, so that pixels around the part blur into it. Only the part and a margin of 3 sigma
// are processed. None when the part lies outside the image.
std::optional<QImage> blurredPart(const QImage& image, const QRect& rect, double sigma);

// Brightness added to every channel and saturation scaled around the pixel's luma (contrast
// unchanged), on unpremultiplied colour; the result is clamped.
QImage colorControls(const QImage& image, double brightness, double saturation);

// The image scaled to `size` with a Lanczos filter (libswscale). None for an empty image or size,
// or when the scaler cannot be made.
std::optional<QImage> lanczosScaled(const QImage& image, const QSize& size);

}  // namespace orvixel
