/*
 * Turns a movie into a GIF or a single JPEG still, both read through a movie reader at times
 * rounded to 1/600 s. The GIF loop holds one frame back while its delay can still grow, and writes
 * it when a different frame arrives or the movie ends. Failures leave as MediaError.
 */
#include "Orvixel/recording/GifEncoding.h"

#include "platform/imageio/ExactCodec.h"
#include "platform/media/GifWriter.h"
#include "platform/media/MediaError.h"
#include "platform/media/MediaModule.h"

#include <QSaveFile>

#include <algorithm>
#include <memory>
#include <optional>

namespace orvixel {
namespace {

struct Pending {
  QImage image;
  double delay = 0;
};

}  // namespace

QByteArray frameSignature(const QImage& image) {
  const QImage grey = image.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                          .convertToFormat(QImage::Format_Grayscale8);
  // Rows are copied one by one into a packed 16 × 16 block, so row y starts at byte 16y.
  QByteArray bytes(256, '\0');
  for (int y = 0; y < 16; ++y) std::copy_n(grey.constScanLine(y), 16, bytes.data() + y * 16);
  return bytes;
}

void encodeGIF(const QString& source, const QString& destination, int fps, int width, double limit,
               bool optimize) {
  const std::unique_ptr<MovieReader> reader = mediaModule().movieReader(source);
  if (fps <= 0 || width <= 0) throw MediaError(MediaError::Kind::fileWriteUnknown);
  const double step = 1.0 / fps;
  const double end = std::min(limit, reader->duration());
  const QSize box(width, 4 * width);

  std::unique_ptr<GifWriter> writer;
  std::optional<Pending> pending;
  QByteArray previous;
  // The writer is opened with the first frame's size, so a movie that yields no frame never
  // creates one.
  auto flush = [&] {
    if (!writer) writer = std::make_unique<GifWriter>(destination, pending->image.size());
    writer->addFrame(pending->image, pending->delay);
  };
  for (int64_t k = 0;; ++k) {
    // Each time from one multiplication, on the 1/600 s grid the times are asked on.
    const double t = std::round(double(k) * step * 600) / 600;
    // The end itself is excluded: two seconds at 10 fps give 20 samples, from 0 to 1.9 s.
    if (!(t < end)) break;
    std::optional<QImage> image = reader->frameAt(t, box);
    if (!image) continue;
    // Matching the held frame keeps every frame at the size the writer was opened with.
    if (pending && image->size() != pending->image.size())
      *image =
          image->scaled(pending->image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray signature = frameSignature(*image);
    // At 10 fps, frames A, A, A, B become A with a delay of 0.3 s and B with 0.1 s.
    if (optimize && pending && signature == previous) {
      pending->delay += step;
      continue;
    }
    if (pending) flush();
    pending = Pending{std::move(*image), step};
    previous = std::move(signature);
  }
  if (!pending) throw MediaError(MediaError::Kind::fileWriteUnknown);
  flush();
  writer->finish();
}

QImage posterFrame(const QString& source, const QString& destination) {
  const std::unique_ptr<MovieReader> reader = mediaModule().movieReader(source);
  // A 1.2 s movie is sampled at 0.6 s, a ten-second one at 1 s.
  const double t = std::round(std::min(reader->duration() / 2, 1.0) * 600) / 600;
  reader->seek(t);
  std::optional<QImage> image = reader->frameAt(t, QSize(1280, 1280));
  if (!image) throw MediaError(MediaError::Kind::fileReadCorruptFile);
  // QSaveFile replaces the destination only on commit, so a failed encode leaves an existing file
  // as it was.
  QSaveFile file(destination);
  if (!file.open(QIODevice::WriteOnly)) throw MediaError(MediaError::Kind::fileWriteUnknown);
  if (!writeJpeg(file, *image, 80) || !file.commit())
    throw MediaError(MediaError::Kind::fileWriteUnknown);
  return *image;
}

}  // namespace orvixel
