#include "platform/vision/TextRecognizer.h"

#include "platform/core/ProcessWide.h"
#include "platform/vision/TesseractRecognizer.h"

namespace orvixel {
namespace {
ProcessWide<TextRecognizer>& slot() {
  static ProcessWide<TextRecognizer> instance;
  return instance;
}
}  // namespace

TextRecognizer& textRecognizer() {
  return slot().get([] { return std::make_unique<TesseractRecognizer>(); });
}

std::unique_ptr<TextRecognizer> setTextRecognizer(std::unique_ptr<TextRecognizer> recognizer) {
  return slot().exchange(std::move(recognizer));
}

}  // namespace orvixel
