#pragma once

// Compares a rendered picture with a stored one, channel by channel within a tolerance (text and
// anti-aliasing differ slightly between font builds). A mismatch writes the render and a
// difference picture to `diffDir`. ORVIXEL_UPDATE_GOLDENS=1 rewrites the stored picture instead.

#include <QDir>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace orvixel::test {

inline void expectGoldenImage(const QImage& rendered, const QString& goldenDir,
                              const QString& diffDir, const QString& name) {
  constexpr int kChannelTolerance = 24;
  constexpr double kMismatchAllowed = 0.01;
  const QImage actual = rendered.convertToFormat(QImage::Format_ARGB32);
  const QString golden = goldenDir + "/" + name + ".png";
  if (qEnvironmentVariableIntValue("ORVIXEL_UPDATE_GOLDENS") == 1) {
    ASSERT_TRUE(actual.save(golden));
    return;
  }
  const QImage expected = QImage(golden).convertToFormat(QImage::Format_ARGB32);
  int mismatched = 0;
  QImage diff(actual.size(), QImage::Format_ARGB32);
  diff.fill(Qt::black);
  if (expected.size() == actual.size()) {
    for (int y = 0; y < actual.height(); ++y)
      for (int x = 0; x < actual.width(); ++x) {
        const QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
        const int d = std::max({std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                                std::abs(qBlue(a) - qBlue(e)), std::abs(qAlpha(a) - qAlpha(e))});
        if (d > kChannelTolerance)
          ++mismatched, diff.setPixel(x, y, qRgb(255, 0, 0));
        else if (d > 0)
          diff.setPixel(x, y, qRgb(d * 8, d * 8, d * 8));
      }
  }
  const bool same = expected.size() == actual.size() &&
                    mismatched <= kMismatchAllowed * actual.width() * actual.height();
  if (!same) {
    QDir().mkpath(diffDir);
    actual.save(diffDir + "/" + name + ".actual.png");
    diff.save(diffDir + "/" + name + ".diff.png");
    ADD_FAILURE() << name.toStdString() << ": " << mismatched << " pixels differ (size "
                  << actual.width() << "x" << actual.height() << " against " << expected.width()
                  << "x" << expected.height() << "); see " << diffDir.toStdString();
  }
}

}  // namespace orvixel::test
