/*
 * Builds one tall image from overlapping frames. Each frame is reduced to a Signature and compared
 * with that of the last accepted frame, which yields the fixed rows at both ends and the shift of
 * the band between them. The rows revealed just above the footer are stored as a strip, with a
 * narrow copy for the preview. The final image is the first frame without its footer, the strips
 * in order, and the footer of the last accepted frame.
 */
#include "Orvixel/capture/Stitcher.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace orvixel {

using namespace stitching;

Signature Signature::of(const QImage& frame) {
  Signature s;
  s.h = frame.height();
  s.rows.assign(size_t(s.h) * Stitcher::kColumns, 0);
  if (frame.isNull()) return s;
  // These three formats store each pixel as a 32-bit QRgb, so their scan lines can be read
  // directly; other formats are converted first.
  const QImage argb = frame.format() == QImage::Format_ARGB32_Premultiplied ||
                              frame.format() == QImage::Format_RGB32 ||
                              frame.format() == QImage::Format_ARGB32
                          ? frame
                          : frame.convertToFormat(QImage::Format_RGB32);
  const int w = argb.width();
  if (w <= 0) return s;
  // Column c averages the pixels from c·w/32 to (c+1)·w/32: an area-averaging horizontal
  // resample of the luminance (Rec. 601 weights, in fixed point).
  int bounds[Stitcher::kColumns + 1];
  for (int c = 0; c <= Stitcher::kColumns; ++c) bounds[c] = int(qint64(c) * w / Stitcher::kColumns);
  for (qint64 y = 0; y < s.h; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(int(y)));
    std::uint8_t* out = s.rows.data() + y * Stitcher::kColumns;
    for (int c = 0; c < Stitcher::kColumns; ++c) {
      const int x0 = bounds[c];
      // Below 32 pixels of width, neighbouring bounds can coincide; each column still takes one
      // pixel, which keeps the divisor below above zero.
      const int x1 = std::max(bounds[c + 1], x0 + 1);
      unsigned sum = 0;
      for (int x = x0; x < x1 && x < w; ++x) {
        const QRgb p = line[x];
        // The weights add up to 256, so the shift by 8 keeps each grey value within 0 to 255.
        sum += (qRed(p) * 77 + qGreen(p) * 150 + qBlue(p) * 29) >> 8;
      }
      out[c] = std::uint8_t(sum / unsigned(std::min(x1, w) - x0));
    }
  }
  return s;
}

namespace stitching {

// The default limit is the largest possible sum, 32 x 255 = 8160, so it never stops early. With a
// lower limit, a result above it may be a partial sum and only says that the rows differ too much.
int rowDistance(Rows A, qint64 a, Rows B, qint64 b, int stopAbove) {
  const std::uint8_t* p = A.data() + a * Stitcher::kColumns;
  const std::uint8_t* q = B.data() + b * Stitcher::kColumns;
  int sum = 0;
  for (int c = 0; c < Stitcher::kColumns; c += 8) {
    for (int k = c; k < c + 8; ++k) sum += std::abs(int(p[k]) - int(q[k]));
    if (sum > stopAbove) return sum;
  }
  return sum;
}

namespace {
// The limit of 256 over 32 columns tolerates an average difference of 8 grey levels per column.
bool rowsMatch(Rows A, qint64 a, Rows B, qint64 b) {
  return rowDistance(A, a, B, b, Stitcher::kRowMatch) <= Stitcher::kRowMatch;
}

// Nearly uniform rows would match at many shifts, so only rows with a grey spread above 24 may
// vote.
bool isFeature(Rows rows, int r) {
  const auto* p = rows.data() + qint64(r) * Stitcher::kColumns;
  const auto [lo, hi] = std::minmax_element(p, p + Stitcher::kColumns);
  return *hi - *lo > 24;
}
}  // namespace

std::optional<Scored> bestShift(Rows prev, Rows next, int first, int end,
                                const std::vector<int>& candidates, int step) {
  if (candidates.empty()) return std::nullopt;
  std::vector<int> features;
  for (int r = first; r < end; ++r) {
    if (isFeature(prev, r)) features.push_back(r);
  }
  Scored best{candidates.front(), -1};
  int bestVotes = -1;
  for (int s : candidates) {
    int qualifying = 0;
    int votes = 0;
    for (int r : features) {
      // Content that moved up by s takes row r of `prev` to row r - s of `next`; rows that left
      // the band at the top cannot vote.
      const int q = r - s;
      if (q < first) continue;
      ++qualifying;
      if (qualifying % step != 0) continue;
      if (rowsMatch(prev, r, next, q)) ++votes;
    }
    // The strict comparison keeps the earliest candidate on a tie, which is the smallest shift for
    // the ascending lists findShift passes.
    if (votes > bestVotes) {
      bestVotes = votes;
      // Scaling by `step` makes up for the skipped rows: with 40 qualifying rows and step 2, 20
      // are compared, and a full match scores 40.
      best = {s, votes * step};
    }
  }
  return best;
}

std::optional<int> findShift(Rows prev, Rows next, int first, int end) {
  const int band = end - first;
  int overlap = 16;
  if (band > 135) {
    overlap = band / 8;
  } else if (band <= 16) {
    return std::nullopt;
  }
  // Some overlap must remain to prove a shift: a band of 100 rows keeps 16 and tries up to 84, one
  // of 800 keeps 100 and tries up to 700.
  const int maxShift = band - overlap;
  std::vector<int> candidates;
  if (band > 256) {
    std::vector<int> coarse;
    for (int s = 0; s <= maxShift; s += 2) coarse.push_back(s);
    const auto rough = bestShift(prev, next, first, end, coarse, 2);
    const int s = rough ? rough->shift : 0;
    // The coarse pass tried only even shifts on half the rows, so its neighbours within 3 are
    // scored again using every feature row.
    for (int c = std::max(s - 3, 0); c <= std::min(s + 3, maxShift); ++c) candidates.push_back(c);
  } else {
    for (int s = 0; s <= maxShift; ++s) candidates.push_back(s);
  }
  const auto fine = bestShift(prev, next, first, end, candidates, 1);
  if (!fine || fine->score < 16) return std::nullopt;
  return fine->shift;
}

QImage cropRows(const QImage& image, int from, int to, int width) {
  const int rows = to - from;
  // An invalid range returns the whole image unchanged, not an empty one, so callers must pass
  // valid rows.
  if (rows <= 0 || from < 0 || to > image.height() || image.width() <= 0 || width <= 0)
    return image;
  const int outHeight = std::max(1, int(qint64(rows) * width / image.width()));
  const QImage cut = image.copy(0, from, image.width(), rows);
  if (cut.isNull()) return image;
  QImage out = width == image.width()
                   ? cut.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                   : cut.scaled(width, outHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return cut;
  out.setColorSpace(image.colorSpace().isValid() ? image.colorSpace() : QColorSpace::SRgb);
  return out;
}

std::optional<QImage> stackImages(const std::vector<QImage>& images, int width, int maxHeight,
                                  const QImage& reference) {
  qint64 total = 0;
  for (const QImage& i : images) total += i.height();
  const int H = int(std::min<qint64>(maxHeight, total));
  QImage out(width, std::max(H, 1), QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return std::nullopt;
  out.fill(Qt::transparent);
  out.setColorSpace(reference.colorSpace().isValid() ? reference.colorSpace() : QColorSpace::SRgb);
  QPainter painter(&out);
  // Source mode copies pixels with their alpha instead of blending them with the canvas.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  int y = 0;
  for (const QImage& i : images) {
    if (y >= H) break;
    if (i.width() == width) {
      painter.drawImage(QPoint(0, y), i);
    } else {
      painter.drawImage(QRect(0, y, width, i.height()), i);
    }
    y += i.height();
  }
  return out;
}

}  // namespace stitching

Stitcher::Result Stitcher::add(const QImage& frame) {
  Signature next = Signature::of(frame);
  const int h = int(next.h);
  const int w = frame.width();
  // Makes this frame the new starting point. Strips, footer and height are left alone, so it is
  // used only while no strip exists.
  auto restart = [&] {
    head_ = cropRows(frame, 0, h, w);
    prev_ = std::move(next);
    last_ = head_;
    thumbs_ = {cropRows(frame, 0, h, std::min(w, kThumbWidth))};
  };
  if (!prev_ || !head_) {
    restart();
    height_ = h;
    return Result::added;
  }
  if (next.h != prev_->h || w != head_->width()) return Result::lost;

  const Rows before(prev_->rows);
  const Rows now(next.rows);
  int i = 0;
  while (i < h && rowsMatch(before, i, now, i)) ++i;
  if (i == h) return Result::same;

  // Before the first strip, a change confined to the lowest third (from row 600 of 900) replaces
  // the starting frame instead of counting as a scroll.
  if (strips_.empty() && i >= 2 * h / 3) {
    restart();
    return Result::same;
  }

  const int n = h - i;
  int j = 0;
  while (j < n && rowsMatch(before, h - 1 - j, now, h - 1 - j)) ++j;
  // A footer found earlier stays excluded even if its rows changed in this frame; the cap at n
  // keeps it from reaching into the matching top rows.
  const int k = std::min(n, std::max(j, footer_.value_or(0)));
  const auto shift = findShift(before, now, i, h - k);
  // prev_ is kept on a loss, so a later frame that overlaps the last accepted one can still
  // continue the image.
  if (!shift) return Result::lost;
  if (*shift == 0) return Result::same;

  // Fixed at the first scroll, because every strip and the final image must cut at the same row.
  if (!footer_) footer_ = std::min(h / 3, k);
  const int top = h - *footer_;
  const int from = top - *shift;
  if (from < 0) return Result::lost;

  // With 900 rows, a footer of 60 and a shift of 120, rows 720 to 840 are new and the height grows
  // from 900 to 1020.
  strips_.push_back(cropRows(frame, from, top, w));
  thumbs_.push_back(cropRows(frame, from, top, std::min(w, kThumbWidth)));
  // This replaces the rows that `before` views, so no comparison may follow.
  prev_ = std::move(next);
  last_ = frame;
  height_ += *shift;
  return height_ >= kHeightLimit ? Result::full : Result::added;
}

std::optional<QImage> Stitcher::preview() const {
  if (thumbs_.empty()) return std::nullopt;
  std::vector<QImage> selection;
  int total = 0;
  for (auto it = thumbs_.rbegin(); it != thumbs_.rend(); ++it) {
    // The thumbnail that crosses the limit is kept whole: heights of 3900 and then 200 give a
    // preview of 4100 rows.
    if (total >= kPreviewDepth) continue;
    selection.insert(selection.begin(), *it);
    total += it->height();
  }
  return stackImages(selection, thumbs_.front().width(), total, thumbs_.front());
}

std::optional<QImage> Stitcher::finalImage() const {
  if (!head_ || !last_) return std::nullopt;
  const int F = footer_.value_or(0);
  // In the example of 900 rows, footer 60 and one shift of 120, the pieces are 840 + 120 + 60 =
  // 1020 rows, equal to height_.
  std::vector<QImage> pieces{cropRows(*head_, 0, head_->height() - F, head_->width())};
  pieces.insert(pieces.end(), strips_.begin(), strips_.end());
  if (F > 0)
    pieces.push_back(cropRows(*last_, last_->height() - F, last_->height(), last_->width()));
  return stackImages(pieces, head_->width(), kHeightLimit, *head_);
}

QString toString(Stitcher::Result result) {
  switch (result) {
    case Stitcher::Result::added:
      return QStringLiteral("added");
    case Stitcher::Result::same:
      return QStringLiteral("same");
    case Stitcher::Result::lost:
      return QStringLiteral("lost");
    case Stitcher::Result::full:
      return QStringLiteral("full");
  }
  return {};
}

}  // namespace orvixel
