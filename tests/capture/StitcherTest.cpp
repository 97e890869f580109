#include "Orvixel/capture/Stitcher.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QRandomGenerator>

namespace orvixel {
namespace {

using Result = Stitcher::Result;

// A tall page of random grey blocks, 16 pixels wide and 4 rows tall (screen content changes
// over a few rows, not every row), so every row has contrast and a position.
QImage texturedPage(int width, int height, quint32 seed = 7) {
  QImage page(width, height, QImage::Format_ARGB32_Premultiplied);
  QRandomGenerator random(seed);
  for (int y = 0; y < height; y += 4) {
    std::vector<int> greys;
    for (int x = 0; x < width; x += 16) greys.push_back(int(random.bounded(256)));
    for (int r = y; r < std::min(height, y + 4); ++r) {
      QRgb* line = reinterpret_cast<QRgb*>(page.scanLine(r));
      for (int x = 0; x < width; ++x) {
        const int g = greys[size_t(x / 16)];
        line[x] = qRgb(g, g, (g + 40) % 256);
      }
    }
  }
  return page;
}

// A window over the page: a fixed header and footer around the part of the page at `scroll`.
struct Window {
  QImage page;
  int width;
  int height;
  int header;
  int footer;

  QImage frame(int scroll) const {
    QImage f(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&f);
    p.fillRect(0, 0, width, header, QColor(200, 60, 60));
    p.fillRect(0, height - footer, width, footer, QColor(60, 60, 200));
    p.drawImage(QPoint(0, header), page, QRect(0, scroll, width, height - header - footer));
    return f;
  }
  // What a stitched capture of the page down to `scroll` must show.
  QImage expected(int scroll) const {
    const int body = scroll + height - header - footer;
    QImage e(width, header + body + footer, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&e);
    p.fillRect(0, 0, width, header, QColor(200, 60, 60));
    p.drawImage(QPoint(0, header), page, QRect(0, 0, width, body));
    p.fillRect(0, header + body, width, footer, QColor(60, 60, 200));
    return e;
  }
};

// Equal size and equal pixels (colour spaces aside); names the first pixel that differs.
::testing::AssertionResult samePixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size())
    return ::testing::AssertionFailure()
           << a.width() << "x" << a.height() << " vs " << b.width() << "x" << b.height();
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y))
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << ": " << std::hex
                                             << a.pixel(x, y) << " vs " << b.pixel(x, y);
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(Stitcher, FirstFrameIsAddedAndOnlyMatchingFramesGoOn) {
  const Window w{texturedPage(200, 1000), 200, 300, 0, 0};
  Stitcher s;
  EXPECT_FALSE(s.preview());
  EXPECT_FALSE(s.finalImage());
  EXPECT_EQ(s.add(w.frame(0)), Result::added);
  EXPECT_EQ(s.height(), 300);
  EXPECT_EQ(s.add(w.frame(0)), Result::same);
  for (QSize size : {QSize(200, 301), QSize(200, 299), QSize(201, 300), QSize(199, 300)}) {
    SCOPED_TRACE(size.width() * 1000 + size.height());
    QImage other(size, QImage::Format_ARGB32_Premultiplied);
    other.fill(Qt::gray);
    EXPECT_EQ(s.add(other), Result::lost);
  }
  // Done right after the first frame gives that frame whole.
  EXPECT_TRUE(samePixels(*s.finalImage(), w.frame(0)));
}

TEST(Stitcher, ScrollsWithHeaderAndFooterGiveTheWholePageOnce) {
  const Window w{texturedPage(320, 3000), 320, 400, 40, 30};
  Stitcher s;
  ASSERT_EQ(s.add(w.frame(0)), Result::added);
  int scroll = 0;
  for (int step : {57, 120, 3, 200, 33, 150}) {
    scroll += step;
    SCOPED_TRACE(scroll);
    ASSERT_EQ(s.add(w.frame(scroll)), Result::added);
    EXPECT_EQ(s.height(), 400 + scroll);
  }
  EXPECT_EQ(s.footer(), 30);
  // A frame seen again (the user scrolled back a bit) adds nothing.
  EXPECT_EQ(s.add(w.frame(scroll)), Result::same);
  const QImage result = *s.finalImage();
  EXPECT_TRUE(samePixels(result, w.expected(scroll)));
  // The preview is the same picture at thumbnail width, footer of the first frame included.
  const QImage preview = *s.preview();
  EXPECT_EQ(preview.width(), 320);
  EXPECT_EQ(preview.height(), 400 + scroll);
}

TEST(Stitcher, ScrollPastTheOverlapOrOverAPlainBandIsLost) {
  const Window w{texturedPage(200, 2000), 200, 300, 0, 0};
  Stitcher s;
  s.add(w.frame(0));
  // Band 300 rows: at least 37 must overlap, so 280 rows is too far.
  EXPECT_EQ(s.add(w.frame(280)), Result::lost);
  EXPECT_EQ(s.height(), 300);
  EXPECT_EQ(s.add(w.frame(100)), Result::added);  // still compared with the accepted frame

  QImage plain(200, 300, QImage::Format_ARGB32_Premultiplied);
  plain.fill(QColor(30, 30, 30));
  Stitcher flat;
  flat.add(plain);
  QImage shifted = plain;
  QPainter(&shifted).fillRect(0, 0, 200, 150, QColor(40, 40, 40));
  EXPECT_EQ(flat.add(shifted), Result::lost);
}

TEST(Stitcher, BottomThirdChangeBeforeAnyScrollRebases) {
  const QImage page = texturedPage(200, 300);
  Stitcher s;
  s.add(page);
  QImage changed = page;
  QPainter(&changed).fillRect(0, 200, 200, 100, QColor(10, 200, 10));
  EXPECT_EQ(s.add(changed), Result::same);
  EXPECT_EQ(s.height(), 300);
  EXPECT_TRUE(samePixels(*s.finalImage(), changed));
}

TEST(Stitcher, StopsAtTheHeightLimitAndCutsTheResult) {
  const Window w{texturedPage(32, 62000), 32, 1000, 0, 20};
  Stitcher s;
  s.add(w.frame(0));
  Result r = Result::added;
  int scroll = 0;
  while (r == Result::added) {
    scroll += 800;
    r = s.add(w.frame(scroll));
  }
  EXPECT_EQ(r, Result::full);
  EXPECT_GE(s.height(), Stitcher::kHeightLimit);
  EXPECT_EQ(s.finalImage()->height(), Stitcher::kHeightLimit);
  // The preview shows only the newest thumbnails, a little over its depth.
  const QImage preview = *s.preview();
  EXPECT_GE(preview.height(), Stitcher::kPreviewDepth);
  EXPECT_LT(preview.height(), Stitcher::kPreviewDepth + 1000);
}

TEST(StitcherShift, FindsTheScrollAndRejectsShortBands) {
  const QImage page = texturedPage(64, 600);
  const Signature a = Signature::of(page.copy(0, 0, 64, 300));
  const Signature b = Signature::of(page.copy(0, 42, 64, 300));
  EXPECT_EQ(stitching::findShift(a.rows, b.rows, 0, 300), 42);
  EXPECT_EQ(stitching::findShift(a.rows, b.rows, 0, 16), std::nullopt);
  EXPECT_EQ(stitching::findShift(a.rows, a.rows, 0, 300), 0);
  EXPECT_EQ(stitching::bestShift(a.rows, b.rows, 0, 300, {}, 1), std::nullopt);
}

}  // namespace
}  // namespace orvixel
