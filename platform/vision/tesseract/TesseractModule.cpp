// The vision module: Tesseract engines behind VisionModule, the only code that links
// libtesseract, Leptonica and OpenMP.
#include "platform/vision/TesseractEngine.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <string>

namespace orvixel {
namespace {

// The engine splits its network layers over OpenMP teams sized for the whole machine. Calls
// already run on several worker threads, beside grabs and encoding, and the teams' spinning
// threads then compete for the cores: one screen crop reads faster on one thread. The limit is
// the calling thread's own OpenMP setting, so it is set on each thread before the engine runs.
void keepEngineOnThisThread() {
  omp_set_max_active_levels(0);
}

struct TextDeleter {
  void operator()(char* text) const { delete[] text; }
};

class Engine final : public TesseractEngine {
 public:
  Engine(const QString& folder, const QString& language, bool dictionary) {
    std::vector<std::string> keys{"debug_file"};
    std::vector<std::string> values{"/dev/null"};
    if (!dictionary) {
      for (const char* key :
           {"load_system_dawg", "load_freq_dawg", "load_unambig_dawg", "load_bigram_dawg"}) {
        keys.emplace_back(key);
        values.emplace_back("0");
      }
    }
    const QByteArray path = folder.toLocal8Bit();
    const QByteArray name = language.toLatin1();
    if (api_.Init(path.constData(), name.constData(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &keys,
                  &values, false) != 0) {
      throw RecognitionError(
          QStringLiteral("The text recogniser could not load the language \"%1\".").arg(language));
    }
  }
  ~Engine() override { api_.End(); }

  std::vector<RecognizedLine> read(const QImage& grey, int ppi) override {
    keepEngineOnThisThread();
    api_.Clear();
    api_.ClearAdaptiveClassifier();
    api_.SetPageSegMode(tesseract::PSM_AUTO);
    api_.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
    api_.SetSourceResolution(ppi);
    if (api_.Recognize(nullptr) != 0) {
      api_.Clear();
      throw RecognitionError(QStringLiteral("The text recogniser could not read the image."));
    }
    std::vector<RecognizedLine> lines = collect(grey.width(), grey.height());
    api_.Clear();
    return lines;
  }

 private:
  std::vector<RecognizedLine> collect(double w, double h) {
    std::vector<RecognizedLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api_.GetIterator());
    if (!it || it->Empty(tesseract::RIL_TEXTLINE)) return lines;
    do {
      std::unique_ptr<char[], TextDeleter> raw(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
      const QString text = raw ? QString::fromUtf8(raw.get()).trimmed() : QString();
      int left = 0, top = 0, right = 0, bottom = 0;
      if (text.isEmpty() || !it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
        continue;
      lines.push_back(
          {text, QRectF(left / w, (h - bottom) / h, (right - left) / w, (bottom - top) / h)});
    } while (it->Next(tesseract::RIL_TEXTLINE));
    return lines;
  }

  tesseract::TessBaseAPI api_;
};

class Module final : public VisionModule {
 public:
  std::unique_ptr<TesseractEngine> open(const QString& folder, const QString& language,
                                        bool dictionary) override {
    return std::make_unique<Engine>(folder, language, dictionary);
  }
};

}  // namespace
}  // namespace orvixel

extern "C" __attribute__((visibility("default"))) orvixel::VisionModule* orvixelVisionModule() {
  static orvixel::Module module;
  return &module;
}
