#include "platform/imageio/LanczosScaler.h"

#include "platform/core/SharedModule.h"

namespace orvixel {
namespace {

using Scale = void (*)(const QImage&, const QSize&, QImage&);

// The scaler's libraries (libswscale, libavutil and the hardware and compute loaders they pull
// in) are only needed while text is read or a picture resized, so the module goes a few seconds
// after the last scale and comes back on the next.
constexpr std::chrono::seconds kScalerIdle(3);

// The scaler module (swscale/).
const IdleSharedModule& scaler() {
  static const IdleSharedModule module("orvixel-scaler.so", "orvixelLanczosScale", kScalerIdle);
  return module;
}

}  // namespace

QImage lanczosScale(const QImage& image, QSize size) {
  if (image.isNull() || size.isEmpty()) return {};
  QImage out;
  const IdleSharedModule::Use module = scaler().use();
  if (const auto scale = reinterpret_cast<Scale>(module.entry())) scale(image, size, out);
  return out;
}

}  // namespace orvixel
