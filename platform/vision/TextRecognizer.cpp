#include "platform/vision/TextRecognizer.h"

#include "platform/core/ProcessWide.h"
#include "platform/vision/TesseractRecognizer.h"

namespace orvixel {
namespace {
// Never destroyed: the engines it keeps would be ended at exit after the recognition library's
// own caches they read were gone.
ProcessWide<TextRecognizer>& slot() {
  static auto* instance = new ProcessWide<TextRecognizer>;
  return *instance;
}
}  // namespace

TextRecognizer& textRecognizer() {
  return slot().get([] { return std::make_unique<TesseractRecognizer>(); });
}

std::unique_ptr<TextRecognizer> setTextRecognizer(std::unique_ptr<TextRecognizer> recognizer) {
  return slot().exchange(std::move(recognizer));
}

}  // namespace orvixel
