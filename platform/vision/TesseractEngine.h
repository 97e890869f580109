#pragma once

#include "platform/vision/TextRecognizer.h"

#include <QImage>
#include <QString>

#include <memory>
#include <vector>

namespace orvixel {

// One loaded Tesseract engine: a language's models, with or without its word lists. Engines
// live in the vision module, which alone links libtesseract and Leptonica. One thread at a time.
class TesseractEngine {
 public:
  virtual ~TesseractEngine() = default;
  // The lines of an 8-bit grey image (dark text on a light ground) at `ppi`, with boxes in
  // normalised coordinates from the bottom-left. No state of an earlier call is kept. Throws
  // RecognitionError.
  virtual std::vector<RecognizedLine> read(const QImage& grey, int ppi) = 0;
};

// The vision module's entry: what it makes.
class VisionModule {
 public:
  // An engine for the traineddata `language` in `folder`; `dictionary` loads its word lists.
  // Throws RecognitionError when the language cannot be loaded.
  virtual std::unique_ptr<TesseractEngine> open(const QString& folder, const QString& language,
                                                bool dictionary) = 0;

 protected:
  ~VisionModule() = default;
};

// The name of the module's entry, an extern "C" function returning its VisionModule.
inline constexpr char kVisionModuleEntry[] = "orvixelVisionModule";
inline constexpr char kVisionModuleFile[] = "orvixel-vision.so";
using VisionModuleEntry = VisionModule* (*)();

// The vision module, opened on first use (any thread). Throws RecognitionError when it cannot be
// loaded.
VisionModule& visionModule();

}  // namespace orvixel
