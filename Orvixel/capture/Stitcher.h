#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvixel {

// A frame reduced to 32 grey samples per pixel row; row r occupies rows[32 r .. 32 r + 31].
struct Signature {
  qint64 h = 0;
  std::vector<std::uint8_t> rows;

  static Signature of(const QImage& frame);
};

// Joins frames of one fixed screen area, taken while the content under it scrolls, into one tall
// image: unchanged rows at the top (a header) and bottom (a sticky footer) are found by comparing
// row signatures, the scroll offset of the band between them by letting high-contrast rows vote,
// and the rows each scroll revealed are kept as strips. Not thread-safe: one caller at a time,
// on any thread.
class Stitcher {
 public:
  enum class Result { added, same, lost, full };

  static constexpr int kColumns = 32;
  static constexpr int kRowMatch = 256;
  static constexpr int kThumbWidth = 360;
  static constexpr int kPreviewDepth = 4000;
  static constexpr int kHeightLimit = 60000;

  Result add(const QImage& frame);
  // The newest part of the result, from thumbnails; absent before the first frame.
  std::optional<QImage> preview() const;
  // The whole result, at most kHeightLimit rows; absent before the first frame or when the image
  // cannot be allocated.
  std::optional<QImage> finalImage() const;

  // Rows of the stitched result so far.
  int height() const { return height_; }
  std::optional<int> footer() const { return footer_; }
  int stripCount() const { return int(strips_.size()); }

 private:
  std::optional<Signature> prev_;
  std::optional<QImage> head_;
  std::optional<QImage> last_;
  std::vector<QImage> strips_;
  std::vector<QImage> thumbs_;
  std::optional<int> footer_;
  int height_ = 0;
};

QString toString(Stitcher::Result result);

// The building blocks, exposed for their tests.
namespace stitching {

using Rows = std::span<const std::uint8_t>;

// Sum of absolute differences between row a of A and row b of B, stopping early past `stopAbove`.
int rowDistance(Rows A, qint64 a, Rows B, qint64 b, int stopAbove = 8160);

struct Scored {
  int shift;
  int score;
};

// By how many rows the band [first, end) moved up from `prev` to `next`; absent when too few
// rows match.
std::optional<int> findShift(Rows prev, Rows next, int first, int end);
std::optional<Scored> bestShift(Rows prev, Rows next, int first, int end,
                                const std::vector<int>& candidates, int step);

// Rows [from, to) of `image`, scaled to `width` keeping their aspect ratio.
QImage cropRows(const QImage& image, int from, int to, int width);
// `images` top to bottom at `width`, cut at `maxHeight` rows; absent when it cannot be allocated.
std::optional<QImage> stackImages(const std::vector<QImage>& images, int width, int maxHeight,
                                  const QImage& reference);

}  // namespace stitching
}  // namespace orvixel
