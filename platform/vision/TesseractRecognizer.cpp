#include "platform/vision/TesseractRecognizer.h"

#include "platform/core/FreedMemory.h"
#include "platform/log/Log.h"
#include "platform/vision/TessdataLanguages.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <QDir>

#include <omp.h>

#include <algorithm>
#include <array>
#include <string>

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
    if (!tessdata::installedIn(dir).isEmpty()) return dir;
    return QDir(dir).filePath(QStringLiteral("tessdata"));
  }
  return QStringLiteral("/usr/share/tesseract-ocr/5/tessdata");
}

// Screen captures carry no resolution; this is what 2x screen text looks like to the engine and
// keeps it from guessing (and from logging that it guessed).
constexpr int kSourcePpi = 144;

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

}  // namespace

struct TesseractRecognizer::Engine {
  QString name;
  bool dictionary = true;
  tesseract::TessBaseAPI api;
};

void TesseractRecognizer::EngineDeleter::operator()(Engine* e) const {
  if (!e) return;
  e->api.End();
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
  EnginePtr engine(new Engine);
  engine->name = name;
  engine->dictionary = dictionary;
  std::vector<std::string> keys{"debug_file"};
  std::vector<std::string> values{"/dev/null"};
  if (!dictionary) {
    for (const char* key :
         {"load_system_dawg", "load_freq_dawg", "load_unambig_dawg", "load_bigram_dawg"}) {
      keys.emplace_back(key);
      values.emplace_back("0");
    }
  }
  const QByteArray folder = folder_.toLocal8Bit();
  const QByteArray language = name.toLatin1();
  if (engine->api.Init(folder.constData(), language.constData(), tesseract::OEM_LSTM_ONLY, nullptr,
                       0, &keys, &values, false) != 0) {
    throw RecognitionError(
        QStringLiteral("The text recogniser could not load the language \"%1\".").arg(name));
  }
  return engine;
}

void TesseractRecognizer::give(EnginePtr engine) {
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

  keepEngineOnThisThread();
  EnginePtr engine = take(*name, request.languageCorrection);
  tesseract::TessBaseAPI& api = engine->api;
  api.Clear();
  api.ClearAdaptiveClassifier();
  api.SetPageSegMode(tesseract::PSM_AUTO);

  const QImage grey = prepare(image);
  api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
  api.SetSourceResolution(kSourcePpi);
  if (api.Recognize(nullptr) != 0) {
    api.Clear();
    give(std::move(engine));
    throw RecognitionError(QStringLiteral("The text recogniser could not read the image."));
  }

  std::vector<RecognizedLine> lines;
  const double w = grey.width();
  const double h = grey.height();
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (it && !it->Empty(tesseract::RIL_TEXTLINE)) {
    do {
      std::unique_ptr<char[], TextDeleter> raw(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
      const QString text = raw ? QString::fromUtf8(raw.get()).trimmed() : QString();
      int left = 0, top = 0, right = 0, bottom = 0;
      if (text.isEmpty() || !it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
        continue;
      lines.push_back(
          {text, QRectF(left / w, (h - bottom) / h, (right - left) / w, (bottom - top) / h)});
    } while (it->Next(tesseract::RIL_TEXTLINE));
  }
  it.reset();
  api.Clear();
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
