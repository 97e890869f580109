/*
 * Turns a bitmap into lines of text by picking a language from the data files in the folder,
 * borrowing a matching engine and running it on a grey copy of the image. A call to recognize()
 * goes through choose(), take(), prepare(), read() and give(), in that order. Concurrent calls
 * share the idle_ list under mutex_. An engine in use is out of that list, so the thread that took
 * it has it to itself.
 */
#include "platform/vision/TesseractRecognizer.h"

#include "platform/core/FreedMemory.h"
#include "platform/log/Log.h"
#include "platform/vision/TessdataLanguages.h"
#include "platform/vision/TesseractEngine.h"

#include <QDir>

#include <algorithm>
#include <array>

namespace orvixel {
namespace {

const Logger& visionLog() {
  static const Logger log(QStringLiteral("app.orvixel.Orvixel"), QStringLiteral("vision"));
  return log;
}

QString defaultFolder() {
  const QByteArray env = qgetenv("TESSDATA_PREFIX");
  if (!env.isEmpty()) {
    const QString dir = QString::fromLocal8Bit(env);
    // The variable may name the data folder itself or its parent, so the folder is used directly
    // only when it holds traineddata files.
    if (!tessdata::installedIn(dir).isEmpty()) return dir;
    return QDir(dir).filePath(QStringLiteral("tessdata"));
  }
  return QStringLiteral("/usr/share/tesseract-ocr/5/tessdata");
}

// Screen captures carry no resolution; this is what 2x screen text looks like to the engine and
// keeps it from guessing (and from logging that it guessed).
constexpr int kSourcePpi = 144;

}  // namespace

struct TesseractRecognizer::Engine {
  QString name;
  bool dictionary = true;
  std::unique_ptr<TesseractEngine> engine;
};

// Defined here, where Engine is complete; the header only declares it, and deleting an incomplete
// type would not run its destructor.
void TesseractRecognizer::EngineDeleter::operator()(Engine* e) const {
  delete e;
}

TesseractRecognizer::TesseractRecognizer(QString dataFolder)
    : folder_(dataFolder.isEmpty() ? defaultFolder() : std::move(dataFolder)) {}

TesseractRecognizer::~TesseractRecognizer() = default;

TesseractRecognizer::EnginePtr TesseractRecognizer::take(const QString& name, bool dictionary) {
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(idle_.begin(), idle_.end(), [&](const EnginePtr& e) {
      return e->name == name && e->dictionary == dictionary;
    });
    if (it != idle_.end()) {
      EnginePtr engine = std::move(*it);
      idle_.erase(it);
      return engine;
    }
  }
  // Loading runs outside the lock, so a slow open does not hold up other calls. If open() throws,
  // the EnginePtr frees the entry.
  EnginePtr engine(new Engine);
  engine->name = name;
  engine->dictionary = dictionary;
  engine->engine = visionModule().open(folder_, name, dictionary);
  return engine;
}

void TesseractRecognizer::give(EnginePtr engine) {
  // Declared outside the locked block so that a surplus engine is destroyed after the mutex is
  // released.
  EnginePtr surplus;
  {
    std::lock_guard lock(mutex_);
    // One warm engine per language and word-list setting: a burst of captures read at once
    // makes several, and each holds its models (tens of megabytes) for as long as it is kept.
    const bool kept = std::any_of(idle_.begin(), idle_.end(), [&](const EnginePtr& e) {
      return e->name == engine->name && e->dictionary == engine->dictionary;
    });
    if (kept)
      surplus = std::move(engine);
    else
      idle_.push_back(std::move(engine));
  }
  if (!surplus) return;
  surplus.reset();
  releaseFreedMemory();
}

QImage TesseractRecognizer::prepare(const QImage& image) {
  QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  // The ground is what most pixels are; a dark ground means light text, which the engine reads
  // best inverted.
  std::array<qint64, 256> histogram{};
  for (int y = 0; y < grey.height(); ++y) {
    const uchar* row = grey.constScanLine(y);
    for (int x = 0; x < grey.width(); ++x) ++histogram[row[x]];
  }
  const qint64 half = qint64(grey.width()) * grey.height() / 2;
  qint64 seen = 0;
  // The grey value at which more than half of the pixels are counted. In a 10 x 10 image half is
  // 50: with 60 pixels at 20 and 40 at 230, the median is 20 and the image is inverted. An even
  // split goes to the lighter value and stays as it is.
  int median = 255;
  for (int v = 0; v < 256; ++v) {
    seen += histogram[v];
    if (seen > half) {
      median = v;
      break;
    }
  }
  if (median < 128) grey.invertPixels();
  return grey;
}

std::vector<RecognizedLine> TesseractRecognizer::recognize(const QImage& image,
                                                           const RecognitionRequest& request) {
  if (image.isNull() || image.width() < 1 || image.height() < 1) return {};
  // The folder is listed anew on each call, so data files added or removed later count without a
  // restart.
  const QStringList installed = tessdata::installedIn(folder_);
  if (request.language) {
    const auto wanted = tessdata::nameForTag(*request.language);
    if (!wanted || !installed.contains(*wanted))
      visionLog().info(QStringLiteral("no recognition data for %1; using the default language")
                           .arg(*request.language));
  }
  const auto name = tessdata::choose(request.language, installed);
  if (!name) {
    throw RecognitionError(
        QStringLiteral("No text-recognition language is installed in %1.").arg(folder_));
  }

  EnginePtr engine = take(*name, request.languageCorrection);
  const QImage grey = prepare(image);
  std::vector<RecognizedLine> lines;
  try {
    lines = engine->engine->read(grey, kSourcePpi);
  } catch (...) {
    // A failed read still returns the engine, so the next call need not load the language again.
    give(std::move(engine));
    throw;
  }
  give(std::move(engine));
  return lines;
}

QStringList TesseractRecognizer::languages() {
  QStringList tags;
  for (const QString& name : tessdata::installedIn(folder_)) {
    if (auto tag = tessdata::tagForName(name); tag && !tags.contains(*tag)) tags << *tag;
  }
  return tags;
}

}  // namespace orvixel
