#include "platform/media/MediaModule.h"

#include "platform/core/SharedModule.h"
#include "platform/log/Log.h"
#include "platform/media/MediaError.h"

namespace orvixel {

MediaModule& mediaModule() {
  static const SharedModule module = [] {
    SharedModule m = openSharedModule(kMediaModuleFile, kMediaModuleEntry);
    if (!m.entry) {
      static const Logger log(QStringLiteral("app.orvixel.Orvixel"), QStringLiteral("media"));
      log.error(QStringLiteral("movies cannot be loaded: %1").arg(m.error));
    }
    return m;
  }();
  if (!module.entry)
    throw MediaError(MediaError::Kind::other,
                     QStringLiteral("Movies are not available on this computer."));
  return *reinterpret_cast<MediaModuleEntry>(module.entry)();
}

}  // namespace orvixel
