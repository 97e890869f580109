#include "platform/vision/TesseractEngine.h"

#include "platform/core/SharedModule.h"
#include "platform/log/Log.h"

namespace orvixel {

VisionModule& visionModule() {
  static const SharedModule module = [] {
    SharedModule m = openSharedModule(kVisionModuleFile, kVisionModuleEntry);
    if (!m.entry) {
      static const Logger log(QStringLiteral("app.orvixel.Orvixel"), QStringLiteral("vision"));
      log.error(QStringLiteral("text recognition cannot be loaded: %1").arg(m.error));
    }
    return m;
  }();
  if (!module.entry)
    throw RecognitionError(QStringLiteral("Text recognition is not available on this computer."));
  return *reinterpret_cast<VisionModuleEntry>(module.entry)();
}

}  // namespace orvixel
