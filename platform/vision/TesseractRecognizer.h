#pragma once

#include "platform/vision/TextRecognizer.h"

#include <QImage>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace orvixel {

// Text recognition with libtesseract's LSTM engine, from the vision module. Loading a language
// takes about 0.2 s, so engines are kept warm, one per (language, dictionary), and reused;
// concurrent calls make more, which go when their call ends. Before every call an engine's page and
// adaptive state are cleared, so no call sees what an earlier one read. Screen text is prepared
// first: grey, light-on-dark inverted.
//
// "Language correction" maps to Tesseract's word lists: on, the engine weighs its candidates
// against the language's dictionaries; off, the dictionaries are not loaded and every character
// stands as read (what code and identifiers need).
class TesseractRecognizer : public TextRecognizer {
 public:
  // `dataFolder` holds the .traineddata files; empty: TESSDATA_PREFIX, else the system folder.
  explicit TesseractRecognizer(QString dataFolder = {});
  ~TesseractRecognizer() override;

  std::vector<RecognizedLine> recognize(const QImage& image,
                                        const RecognitionRequest& request) override;
  QStringList languages() override;

  const QString& dataFolder() const { return folder_; }

  // The image the engine reads: 8-bit grey, dark text on a light ground.
  static QImage prepare(const QImage& image);

 private:
  struct Engine;
  struct EngineDeleter {
    void operator()(Engine* e) const;
  };
  using EnginePtr = std::unique_ptr<Engine, EngineDeleter>;

  EnginePtr take(const QString& name, bool dictionary);
  void give(EnginePtr engine);

  QString folder_;
  std::mutex mutex_;
  std::vector<EnginePtr> idle_;
};

}  // namespace orvixel
