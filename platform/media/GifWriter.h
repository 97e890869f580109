#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

struct GifFileType;

namespace orvixel {

// Writes an endlessly looping animated GIF frame by frame, holding only the picture it last
// wrote. Each frame gets a palette of its own (libimagequant, dithered); pixels that did not
// change visibly since they were last written are left transparent, and a frame covers only the
// rectangle that changed, so still parts of an animation cost almost nothing.
class GifWriter {
 public:
  struct Quality {
    int speed = 8;           // libimagequant's speed, 1 (best) to 10 (fastest)
    float dithering = 0.5f;  // 0 (none) to 1 (full)
    int tolerance = 6;       // largest per-channel difference still counted as unchanged
  };

  // Creates the file; throws MediaError (fileWriteUnknown).
  GifWriter(const QString& path, QSize size, Quality quality);
  GifWriter(const QString& path, QSize size) : GifWriter(path, size, Quality{}) {}
  // Without finish(), the unfinished file is removed.
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // Appends a picture of the GIF's size shown for `delay` seconds (at least 0.02 s; delays are
  // kept in hundredths so that their sum follows the sum of the asked delays). Throws MediaError.
  void addFrame(const QImage& image, double delay);

  // Writes the end of the file; throws MediaError (fileWriteUnknown).
  void finish();

  int frames() const { return frames_; }

 private:
  void writeLoop();
  void writeFrame(const uint8_t* indices, const QRect& rect, const std::vector<uint32_t>& palette,
                  int transparent, int centiseconds);

  QString path_;
  QSize size_;
  Quality quality_;
  GifFileType* gif_ = nullptr;
  std::vector<uint32_t> reference_;  // per pixel, the source colour it was last written from
  double elapsed_ = 0;
  int frames_ = 0;
};

}  // namespace orvixel
