#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <algorithm>
#include <cmath>
#include <optional>

namespace orvixel {

// Reads the pictures of a movie's first video track at chosen times (made by mediaModule()): the
// picture a player shows at that time (the last frame that starts at or before it), scaled to
// fit a box without being enlarged. Times are asked in increasing order; seek() jumps ahead. Not
// thread-safe.
class MovieReader {
 public:
  virtual ~MovieReader() = default;

  // The container's duration in seconds (the longest track).
  virtual double duration() const = 0;
  virtual QSize videoSize() const = 0;

  // Jumps to the key frame at or before `seconds`, so the next frameAt() need not decode from
  // the start.
  virtual void seek(double seconds) = 0;

  // The picture at `seconds`, fitted into `box` (aspect kept, never enlarged), in RGB32; nothing
  // when the movie has no picture there or it cannot be decoded.
  virtual std::optional<QImage> frameAt(double seconds, QSize box) = 0;

  // The size a picture of `source` takes inside `box`.
  static QSize fitted(QSize source, QSize box) {
    if (source.isEmpty() || box.isEmpty()) return {};
    const double factor = std::min(
        {1.0, double(box.width()) / source.width(), double(box.height()) / source.height()});
    return QSize(std::max(1, int(std::lround(source.width() * factor))),
                 std::max(1, int(std::lround(source.height() * factor))));
  }
};

}  // namespace orvixel
