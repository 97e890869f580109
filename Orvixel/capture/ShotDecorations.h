#pragma once

#include <QImage>

#include <optional>
#include <utility>

namespace orvixel {

// A copy no larger than `longestSide` pixels on its longer side, keeping the aspect ratio (each
// side cut to its whole part, at least 1); never enlarged. None for an empty image or a side
// below 1. Any thread.
std::optional<QImage> downscaleImage(const QImage& image, int longestSide);

// The image with its outermost row and column of pixels on each side covered by a mid-grey line
// at 60 % opacity; the size stays.
QImage addShotBorder(const QImage& image);

// The stored form of a screenshot by the screenshot settings: one pixel per point (`shotRetina1x`,
// the scale then becomes 1), then the border (`shotBorder`). Returns the image and its scale.
// Main thread.
std::pair<QImage, double> applyShotDecorations(const QImage& image, double scale);

}  // namespace orvixel
