// Text recognition on rendered screen crops: ours (warm, the text-capture sequence) beside the
// tesseract command on the same PNG files. Counters: cer (character error rate over all crops)
// and images per second (wall clock: the peer works in child processes). Needs the
// tesseract-ocr package for the peer.
#include "Orvixel/capture/OCR.h"
#include "tests/support/RenderedText.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

namespace {

using orvixel::test::characterErrorRate;
using orvixel::test::renderText;
using orvixel::test::TextLook;

struct Crop {
  QImage image;
  QString path;
  QString text;
};

const std::vector<Crop>& crops() {
  // Static, because the PNG files must last as long as the crops that name them; the folder is
  // removed at program exit.
  static QTemporaryDir dir;
  static const std::vector<Crop> all = [] {
    const QStringList prose{QStringLiteral("Open the project settings and choose a folder"),
                            QStringLiteral("Last saved 12 minutes ago by the sync service")};
    const QStringList ui{QStringLiteral("File  Edit  View  Window  Help"),
                         QStringLiteral("Downloads (3 items, 24.5 MB free)")};
    const QStringList code{QStringLiteral("for (int i = 0; i < n; ++i) {"),
                           QStringLiteral("  total += values[i] * 2;"), QStringLiteral("}")};
    std::vector<Crop> out;
    int index = 0;
    // Two colour schemes, three sizes and three texts make 18 crops, saved as 0.png to 17.png.
    for (bool dark : {false, true}) {
      for (int px : {10, 12, 14}) {
        for (const auto& [lines, family] : {std::pair{prose, QStringLiteral("DejaVu Sans")},
                                            std::pair{ui, QStringLiteral("DejaVu Sans")},
                                            std::pair{code, QStringLiteral("DejaVu Sans Mono")}}) {
          // The lines are joined with newlines, so the expected text has line breaks where the
          // picture has them.
          Crop c{renderText(lines, {family, px, dark}),
                 dir.filePath(QString::number(index++) + ".png"), lines.join(u'\n')};
          c.image.save(c.path);
          out.push_back(std::move(c));
        }
      }
    }
    return out;
  }();
  return all;
}

void report(benchmark::State& state, double errors, double chars) {
  // Both sums run over all the crops, so long texts weigh more. A 10-character crop at 0.2 and a
  // 90-character one at 0 give 2 / 100 = 0.02, not the plain mean of 0.1.
  state.counters["cer"] = errors / chars;
  state.counters["images"] =
      benchmark::Counter(double(crops().size()), benchmark::Counter::kIsIterationInvariantRate);
}

void OursWarm(benchmark::State& state) {
  // Called ahead of the loop, so its cost stays out of the measured time.
  orvixel::OCR::warmUpOCR();
  double errors = 0, chars = 0;
  for (auto _ : state) {
    // Reset on each pass, so the reported rate describes the last pass alone instead of a sum over
    // the iterations.
    errors = chars = 0;
    for (const Crop& c : crops()) {
      const QString read = orvixel::OCR::readText(c.image, 1.0, true, std::nullopt);
      errors += characterErrorRate(c.text, read) * c.text.size();
      chars += c.text.size();
    }
  }
  report(state, errors, chars);
}

void TesseractCommand(benchmark::State& state) {
  double errors = 0, chars = 0;
  for (auto _ : state) {
    errors = chars = 0;
    for (const Crop& c : crops()) {
      QProcess p;
      p.start(QStringLiteral("tesseract"), {c.path, QStringLiteral("stdout")});
      // A command that can't be started, takes over a minute or exits with an error ends the
      // benchmark here. Returning skips report(), so no rate is shown for a partial pass.
      if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        state.SkipWithError("the tesseract command is not installed or failed");
        return;
      }
      const QString read = QString::fromUtf8(p.readAllStandardOutput());
      // Weighted by the length of the expected text, as in OursWarm, which keeps the two rates
      // comparable.
      errors += characterErrorRate(c.text, read) * c.text.size();
      chars += c.text.size();
    }
  }
  report(state, errors, chars);
}

}  // namespace

// Real time makes the rate counter divide by elapsed time. This thread's CPU time would leave out
// the work of the tesseract processes, and both benchmarks need the same measure to be compared.
BENCHMARK(OursWarm)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(TesseractCommand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
