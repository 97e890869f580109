#pragma once

#include <QImage>
#include <QSize>

namespace orvixel {

// High-quality resampling (Lanczos, through libswscale) of a bitmap to a new pixel size. Returns
// a null image when the scaler cannot be made for these sizes. Any thread.
QImage lanczosScale(const QImage& image, QSize size);

}  // namespace orvixel
