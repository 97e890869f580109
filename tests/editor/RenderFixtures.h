#pragma once

#include "Orvixel/editor/WallpaperFiles.h"
#include "tests/editor/DocumentFixtures.h"
#include "tests/editor/ScopedEditorDefaults.h"

#include <QColorSpace>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace orvixel::test {

// A base image with structure everywhere: a diagonal ramp under a grid of coloured squares.
inline QImage patternImage(int width, int height) {
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixelColor(x, y, QColor((x * 255) / width, (y * 255) / height, 128));
  QPainter p(&image);
  for (int y = 0; y < height; y += 16)
    for (int x = (y / 16) % 2 * 16; x < width; x += 32) p.fillRect(x, y, 8, 8, QColor(20, 20, 20));
  return image;
}

// Equal pixels whatever the formats and colour spaces.
inline bool samePixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) return false;
  return true;
}

inline QImage uniformImage(int width, int height, QColor color) {
  QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
  image.fill(color);
  return image;
}

// Editor folders in a temporary directory, with the program's defaults registered.
class EditorFilesFixture {
 public:
  EditorFilesFixture() { overrideEditorFoldersForTesting(dir_.path()); }
  QString write(const QString& folder, const QString& name, const QImage& image) {
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    image.save(path, "png");
    return path;
  }
  const QString& root() const { return root_; }

  ScopedEditorDefaults store;

 private:
  QTemporaryDir dir_;
  QString root_ = dir_.path();
};

}  // namespace orvixel::test
