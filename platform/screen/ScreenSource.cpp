#include "platform/screen/ScreenSource.h"

#include "platform/core/ProcessWide.h"
#include "platform/screen/XcbScreenSource.h"

namespace orvixel {
namespace {

// The source holds connections and socket notifiers of its own: it goes when the application
// quits.
ProcessWide<ScreenSource>& slot() {
  static ProcessWide<ScreenSource> source("screen source");
  return source;
}

}  // namespace

ScreenSource& screenSource() {
  return slot().get([] { return std::make_unique<XcbScreenSource>(); });
}

std::unique_ptr<ScreenSource> setScreenSource(std::unique_ptr<ScreenSource> source) {
  return slot().exchange(std::move(source));
}

}  // namespace orvixel
