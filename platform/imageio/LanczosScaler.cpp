#include "platform/imageio/LanczosScaler.h"

#include "platform/core/SharedModule.h"

namespace orvixel {
namespace {

using Scale = void (*)(const QImage&, const QSize&, QImage&);

// The scaler module (swscale/), opened on the first scale; null when it cannot be.
Scale scaler() {
  static const Scale scale =
      reinterpret_cast<Scale>(openSharedModule("orvixel-scaler.so", "orvixelLanczosScale").entry);
  return scale;
}

}  // namespace

QImage lanczosScale(const QImage& image, QSize size) {
  if (image.isNull() || size.isEmpty()) return {};
  QImage out;
  if (const Scale scale = scaler()) scale(image, size, out);
  return out;
}

}  // namespace orvixel
