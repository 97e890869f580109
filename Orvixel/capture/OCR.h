#pragma once

#include "platform/vision/TextRecognizer.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

namespace orvixel::OCR {

// One recognised line; its box is normalised with the origin at the image's bottom-left.
using Line = RecognizedLine;

// The lines of `image` in the recogniser's order. An image larger than one tile is read tile by
// tile (overlapping, so no line is lost at a cut) and every box is mapped back onto the whole
// image. Blocking: off the main thread. Throws RecognitionError.
std::vector<Line> recognizeText(const QImage& image, bool languageCorrection,
                                const std::optional<QString>& language);

// The image at twice its width and height (Lanczos), or absent when the scaler gives nothing.
std::optional<QImage> upscaleForOCR(const QImage& image);

// One output line per visual line, top to bottom, pieces left to right; lines joined by "\n",
// pieces by one space.
QString assembleLines(const std::vector<Line>& lines);

// The share (0 to 1) of code punctuation among the non-whitespace characters.
double codeScore(const QString& text);

// The first link in `text` whose scheme is http or https (in any case), else absent.
std::optional<QUrl> firstLink(const QString& text);

// What both text capture and the search index run: upscale below 2 pixels per point, recognise,
// and read code-like text again without correction. Throws RecognitionError.
QString readText(const QImage& image, double scale, bool languageCorrection,
                 const std::optional<QString>& language);

// One throwaway recognition of a small blank image, so the first real one starts warm. Blocking;
// any failure is ignored.
void warmUpOCR();

// The language tags the settings offer; "en-US" alone when the recogniser cannot tell. Computed
// once.
const QStringList& supportedLanguages();

// The largest image side handed to the recogniser in one piece, and how much tiles overlap.
inline constexpr int kTileHeight = 4096;
inline constexpr int kTileWidth = 8192;
inline constexpr int kTileOverlap = 256;

}  // namespace orvixel::OCR
