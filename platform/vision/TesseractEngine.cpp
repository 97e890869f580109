/*
 * Loads the vision module on the first call and gives each caller the VisionModule that the
 * module's entry function returns.
 */
#include "platform/vision/TesseractEngine.h"

#include "platform/core/SharedModule.h"

namespace orvixel {

VisionModule& visionModule() {
  static const SharedModule module = openSharedModule(kVisionModuleFile, kVisionModuleEntry);
  if (!module.entry)
    throw RecognitionError(QStringLiteral("Text recognition is not available on this computer."));
  return *reinterpret_cast<VisionModuleEntry>(module.entry)();
}

}  // namespace orvixel
