/*
 * Turns an image into text and finds a web link in text. readText() enlarges a low-scale image,
 * recognises its lines, joins them in reading order and repeats the recognition without language
 * correction when the result looks like code. recognizeText() cuts a large image into overlapping
 * tiles and maps the lines found back to the whole image. Line boxes are normalised to 0..1 with y
 * growing upwards, which the tile mapping and the sorting both rely on.
 */
#include "Orvixel/capture/OCR.h"

#include "platform/imageio/LanczosScaler.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace orvixel::OCR {
namespace {

// Where tiles start along one axis of `length` pixels, each at most `tile` long.
std::vector<int> tileStarts(int length, int tile) {
  // A tile must be longer than kTileOverlap, or the starts would never advance. With length 2500,
  // tile 1000 and an overlap of 100, they are 0, 900 and 1800.
  std::vector<int> starts{0};
  while (starts.back() + tile < length) starts.push_back(starts.back() + tile - kTileOverlap);
  return starts;
}

// One tile's stretch along an axis, in pixels; both ranges leave out their end.
struct Span {
  int start;
  int end;
  int ownFrom;  // the part of the span whose lines this tile keeps
  int ownTo;
};

std::vector<Span> spans(int length, int tile) {
  const std::vector<int> starts = tileStarts(length, tile);
  std::vector<Span> out;
  for (size_t i = 0; i < starts.size(); ++i) {
    const int start = starts[i];
    const int end = std::min(length, start + tile);
    // Neighbours meet in the middle of their overlap, so the kept parts cover the axis without gap
    // or repeat. Starts 0, 900 and 1800 over 2500 pixels, with an overlap of 100, keep 0-950,
    // 950-1850 and 1850-2500.
    const int ownFrom = i == 0 ? 0 : start + kTileOverlap / 2;
    const int ownTo = i + 1 == starts.size() ? length : starts[i + 1] + kTileOverlap / 2;
    out.push_back({start, end, ownFrom, ownTo});
  }
  return out;
}

double verticalCentre(const Line& line) {
  return line.box.y() + line.box.height() / 2;
}

}  // namespace

std::vector<Line> recognizeText(const QImage& image, bool languageCorrection,
                                const std::optional<QString>& language) {
  const RecognitionRequest request{languageCorrection, language};
  TextRecognizer& recognizer = textRecognizer();
  if (image.width() <= kTileWidth && image.height() <= kTileHeight)
    return recognizer.recognize(image, request);

  const double w = image.width();
  const double h = image.height();
  std::vector<Line> lines;
  for (const Span& row : spans(image.height(), kTileHeight)) {
    for (const Span& col : spans(image.width(), kTileWidth)) {
      const QImage tile =
          image.copy(col.start, row.start, col.end - col.start, row.end - row.start);
      for (const Line& piece : recognizer.recognize(tile, request)) {
        // Back to whole-image pixels (y down), then normalised bottom-up.
        const double tw = tile.width();
        const double th = tile.height();
        const double left = col.start + piece.box.x() * tw;
        // The box's y is its lower edge measured from the bottom. In a 1000-high tile starting at
        // 900, y 0.7 and height 0.1 give a top of 1100; in an image 2500 high that becomes y 0.52
        // below.
        const double top = row.start + (1.0 - piece.box.y() - piece.box.height()) * th;
        const double width = piece.box.width() * tw;
        const double height = piece.box.height() * th;
        const double cx = left + width / 2;
        const double cy = top + height / 2;
        // The centre decides which tile keeps a line, so one that two tiles both report with the
        // same centre is added once. A centre exactly on a border goes to the later tile.
        if (cx < col.ownFrom || cx >= col.ownTo || cy < row.ownFrom || cy >= row.ownTo) continue;
        lines.push_back(
            {piece.text, QRectF(left / w, (h - top - height) / h, width / w, height / h)});
      }
    }
  }
  return lines;
}

std::optional<QImage> upscaleForOCR(const QImage& image) {
  QImage out = lanczosScale(image, image.size() * 2);
  if (out.isNull()) return std::nullopt;
  return out;
}

QString assembleLines(const std::vector<Line>& lines) {
  std::vector<Line> sorted = lines;
  // Larger y is higher up, so descending centres run from top to bottom.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Line& a, const Line& b) {
    return verticalCentre(a) > verticalCentre(b);
  });
  std::vector<std::vector<Line>> groups;
  for (const Line& line : sorted) {
    if (!groups.empty()) {
      const Line& first = groups.back().front();
      // Compared with the row's first line, not its latest, so small offsets cannot add up and
      // chain separate rows. Heights 0.04 and 0.03 allow less than 0.015: centres 0.50 and 0.49
      // share a row, 0.50 and 0.48 do not.
      const double limit = std::min(first.box.height(), line.box.height()) / 2;
      if (std::abs(verticalCentre(line) - verticalCentre(first)) < limit) {
        groups.back().push_back(line);
        continue;
      }
    }
    groups.push_back({line});
  }
  QStringList texts;
  for (std::vector<Line>& group : groups) {
    std::stable_sort(group.begin(), group.end(),
                     [](const Line& a, const Line& b) { return a.box.left() < b.box.left(); });
    QStringList pieces;
    for (const Line& line : group) pieces << line.text;
    texts << pieces.join(u' ');
  }
  return texts.join(u'\n');
}

// Gives the share of code symbols among the visible characters: "a = b;" has four, two of them
// symbols, so 0.5. Counting by grapheme makes a letter with combining accents one character. Empty
// or blank text gives 0.
double codeScore(const QString& text) {
  static const QString kCode = QStringLiteral("{}();=$<>[]|&*/\\`~#");
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int total = 0;
  int code = 0;
  int start = 0;
  for (int end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
    const QStringView cluster = QStringView(text).mid(start, end - start);
    start = end;
    if (cluster.size() == 1 && cluster.front().isSpace()) continue;
    if (std::all_of(cluster.begin(), cluster.end(), [](QChar c) { return c.isSpace(); })) continue;
    ++total;
    if (cluster.size() == 1 && kCode.contains(cluster.front())) ++code;
  }
  return total == 0 ? 0.0 : double(code) / total;
}

std::optional<QUrl> firstLink(const QString& text) {
  // A scheme followed by "://", or a bare host: "www." or names ending in a common top-level
  // domain ("example.com/path"), which, like the desktop's detectors, we read as http. File names
  // of screen text ("setup.py", "notes.md") end in an extension, not in a listed domain, and an
  // address after "@" is a mail address. Trailing sentence punctuation and unbalanced closing
  // brackets are not part of a link.
  static const QString kDomains = QStringLiteral(
      "com|org|net|edu|gov|mil|int|info|biz|io|dev|app|ai|co|me|xyz|online|site|tech|cloud|page|"
      "blog|news|shop|tv|fm|gg|ly|uk|us|ca|de|fr|nl|eu|es|it|ch|at|be|se|no|dk|fi|ie|pt|cz|ru|ua|"
      "jp|cn|kr|in|au|nz|br|mx|ar|za");
  static const QRegularExpression kLink(
      QStringLiteral(R"((?<![\w.+@-])(?:([A-Za-z][A-Za-z0-9+.-]*)://|(?=www\.)|)"
                     R"((?=(?:[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?\.)+(?i:%1)(?![\w-]))))"
                     R"([^\s<>"]+)")
          .arg(kDomains));
  for (auto it = kLink.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    QString candidate = match.captured(0);
    while (!candidate.isEmpty()) {
      // Trims one character at a time, since removing one can expose another. From
      // "example.com/a_(b))." the full stop goes, then the unmatched bracket, and
      // "example.com/a_(b)" remains with its own pair intact.
      const QChar last = candidate.back();
      if (QStringLiteral(".,;:!?'").contains(last)) {
        candidate.chop(1);
      } else if ((last == u')' && candidate.count(u'(') < candidate.count(u')')) ||
                 (last == u']' && candidate.count(u'[') < candidate.count(u']')) ||
                 (last == u'}' && candidate.count(u'{') < candidate.count(u'}'))) {
        candidate.chop(1);
      } else {
        break;
      }
    }
    // Group 1 is the scheme, so a match without it is a bare host.
    if (!match.hasCaptured(1)) candidate.prepend(QStringLiteral("http://"));
    const QUrl url(candidate, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) continue;
    const QString scheme = url.scheme().toLower();
    // Another scheme, such as ftp, does not end the search; the next match is tried.
    if (scheme == u"http" || scheme == u"https") return url;
  }
  return std::nullopt;
}

QString readText(const QImage& image, double scale, bool languageCorrection,
                 const std::optional<QString>& language) {
  QImage input = image;
  // Images below double scale are enlarged first; if that fails, the original is read. The boxes
  // are normalised, so the larger size does not affect how lines are joined.
  if (scale < 2.0) {
    if (auto larger = upscaleForOCR(image)) input = std::move(*larger);
  }
  QString text = assembleLines(recognizeText(input, languageCorrection, language));
  // Language correction favours ordinary words and can spoil code. Above 5% symbols the same input
  // is read again without it: 6 in 100 characters trigger this, 5 do not.
  if (languageCorrection && codeScore(text) > 0.05)
    text = assembleLines(recognizeText(input, false, language));
  return text;
}

// Runs one recognition on a small white image and drops the result. Exceptions end here, so a
// caller needs no handling of its own.
void warmUpOCR() {
  QImage blank(64, 32, QImage::Format_RGBA8888_Premultiplied);
  if (blank.isNull()) return;
  blank.fill(Qt::white);
  try {
    recognizeText(blank, true, std::nullopt);
  } catch (...) {
    // A warm-up that fails leaves the first real recognition to pay the start-up cost.
  }
}

const QStringList& supportedLanguages() {
  // Asked once and kept for the life of the process, the en-US fallback for an empty list or a
  // failure included.
  static const QStringList languages = [] {
    QStringList tags;
    try {
      tags = textRecognizer().languages();
    } catch (...) {
    }
    return tags.isEmpty() ? QStringList{QStringLiteral("en-US")} : tags;
  }();
  return languages;
}

}  // namespace orvixel::OCR
