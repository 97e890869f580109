#include "platform/imageio/LanczosScaler.h"

#include "platform/core/SharedModule.h"
#include "platform/log/Log.h"

namespace orvixel {
namespace {

using Scale = void (*)(const QImage&, const QSize&, QImage&);

// The scaler module (swscale/), opened on the first scale; null when it cannot be.
Scale scaler() {
  static const Scale scale = [] {
    const SharedModule module = openSharedModule("orvixel-scaler.so", "orvixelLanczosScale");
    if (!module.entry) {
      static const Logger log(QStringLiteral("app.orvixel.Orvixel"), QStringLiteral("imageio"));
      log.error(QStringLiteral("the Lanczos scaler cannot be loaded: %1").arg(module.error));
    }
    return reinterpret_cast<Scale>(module.entry);
  }();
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
