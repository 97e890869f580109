/*
 * Decodes a whole GIF into memory and copies out plain facts, so the giflib handle is closed again
 * before the result is returned. A file that cannot be opened or decoded gives nullopt.
 */
#pragma once

// Reads a GIF back with giflib for the tests: its size, loop count and each frame's rectangle
// and delay.

#include <QFile>
#include <QRect>
#include <QString>

#include <gif_lib.h>

#include <optional>
#include <vector>

namespace orvixel::test {

struct GifFacts {
  int width = 0, height = 0;
  // Stays empty when no frame carries a loop extension, which differs from a stored count of 0.
  std::optional<int> loopCount;
  std::vector<QRect> rects;
  std::vector<int> delays;  // hundredths of a second
  int totalDelay() const {
    int sum = 0;
    for (int d : delays) sum += d;
    return sum;
  }
};

inline std::optional<GifFacts> probeGif(const QString& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(QFile::encodeName(path).constData(), &error);
  if (!gif) return std::nullopt;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return std::nullopt;
  }
  GifFacts facts;
  facts.width = gif->SWidth;
  facts.height = gif->SHeight;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    facts.rects.emplace_back(image.ImageDesc.Left, image.ImageDesc.Top, image.ImageDesc.Width,
                             image.ImageDesc.Height);
    // Zeroed first, so a frame without a graphics control block reports a delay of 0.
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, i, &control);
    facts.delays.push_back(control.DelayTime);
    for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          QByteArray(reinterpret_cast<const char*>(block.Bytes), 11) == "NETSCAPE2.0") {
        const ExtensionBlock& data = image.ExtensionBlocks[e + 1];
        // The count is in the sub-block after the name, low byte first: bytes 1, 44, 1 give 44 +
        // 256 = 300.
        if (data.ByteCount >= 3) facts.loopCount = data.Bytes[1] | data.Bytes[2] << 8;
      }
    }
  }
  DGifCloseFile(gif, &error);
  return facts;
}

}  // namespace orvixel::test
