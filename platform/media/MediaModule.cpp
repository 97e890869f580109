#include "platform/media/MediaModule.h"

#include "platform/core/SharedModule.h"
#include "platform/media/MediaError.h"

namespace orvixel {

MediaModule& mediaModule() {
  static const SharedModule module = openSharedModule(kMediaModuleFile, kMediaModuleEntry);
  if (!module.entry)
    throw MediaError(MediaError::Kind::other,
                     QStringLiteral("Movies are not available on this computer."));
  return *reinterpret_cast<MediaModuleEntry>(module.entry)();
}

}  // namespace orvixel
