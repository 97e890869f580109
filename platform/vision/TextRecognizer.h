#pragma once

#include "platform/core/Error.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace orvixel {

// One recognised line: its text and its box in normalised image coordinates (0 to 1 on both
// axes, origin at the image's bottom-left corner, y growing upwards).
struct RecognizedLine {
  QString text;
  QRectF box;
  bool operator==(const RecognizedLine&) const = default;
};

struct RecognitionRequest {
  // Whether the recogniser may correct words against its language model (a dictionary).
  bool languageCorrection = true;
  // A language tag such as "en-US"; absent: the recogniser's default language.
  std::optional<QString> language;
};

// The recogniser failed to run on an image (no language data, an image it cannot read).
class RecognitionError : public Error {
 public:
  using Error::Error;
};

// Turns a bitmap into lines of text. Implementations keep no results between calls and may be
// used from several threads at once.
class TextRecognizer {
 public:
  virtual ~TextRecognizer() = default;
  // Blocking; never call it on the main thread. Throws RecognitionError.
  virtual std::vector<RecognizedLine> recognize(const QImage& image,
                                                const RecognitionRequest& request) = 0;
  // The language tags that the recogniser can read; empty when it cannot tell.
  virtual QStringList languages() = 0;
};

// The process-wide recogniser: Tesseract unless a test installed another.
TextRecognizer& textRecognizer();
std::unique_ptr<TextRecognizer> setTextRecognizer(std::unique_ptr<TextRecognizer> recognizer);

}  // namespace orvixel
