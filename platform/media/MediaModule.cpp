/*
 * Opens the media module through one loader that both functions share, and turns a module without
 * an entry point into a MediaError, so callers never receive a null module.
 */
#include "platform/media/MediaModule.h"

#include "platform/core/SharedModule.h"
#include "platform/media/MediaError.h"

namespace orvixel {

namespace {

const LazySharedModule& loader() {
  static const LazySharedModule module(kMediaModuleFile, kMediaModuleEntry);
  return module;
}

}  // namespace

MediaModule& mediaModule() {
  const SharedModule& module = loader().open();
  if (!module.entry)
    throw MediaError(MediaError::Kind::other,
                     QStringLiteral("Movies are not available on this computer."));
  // The loader keeps the entry untyped, so this cast must match the function the module exports.
  return *reinterpret_cast<MediaModuleEntry>(module.entry)();
}

void preloadMediaModule() {
  loader().preload();
}

}  // namespace orvixel
