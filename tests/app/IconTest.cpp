/*
 * Checks the icons and the drop shadow by looking at rendered pixels. The icon tests cover the
 * lookup by name, the tinting and the size in device pixels; the shadow tests cover the added
 * margin, the untouched picture inside it and a shadow that is stronger below than above.
 */
#include "Orvixel/core/DropShadow.h"
#include "Orvixel/core/Icon.h"

#include <gtest/gtest.h>

#include <QPushButton>

namespace orvixel {
namespace {

// Counts pixels whose alpha is above half and whose colour is close to `color`.
int pixelsOf(const QImage& image, const QColor& color) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Half-transparent edge pixels are skipped, and each channel may differ by up to 39, so
      // smoothing does not upset the count.
      if (c.alpha() > 128 && std::abs(c.red() - color.red()) < 40 &&
          std::abs(c.green() - color.green()) < 40 && std::abs(c.blue() - color.blue()) < 40)
        ++count;
    }
  return count;
}

TEST(Icon, EveryNameTheViewsUseHasAnImage) {
  for (const char* name : {"menubar",    "screen-recording",
                           "image",      "close",
                           "delete",     "play",
                           "annotate",   "link",
                           "upload",     "upload-failed",
                           "save",       "copy",
                           "camera",     "chevron",
                           "crop",       "drag",
                           "fullscreen", "plus",
                           "add-image",  "ratio",
                           "undo",       "redo",
                           "sliders",    "stop",
                           "trash",      "select",
                           "arrow",      "line",
                           "rect",       "ellipse",
                           "text",       "blur",
                           "highlight",  "counter",
                           "settings",   "wallpaper",
                           "command",    "overlay",
                           "record",     "cloud",
                           "wrench",     "info"})
    EXPECT_TRUE(hasIcon(name)) << name;
  EXPECT_FALSE(hasIcon("no-such-icon"));
  // A name is not a path: one that climbs out of the icon folder and back must not be found.
  EXPECT_FALSE(hasIcon("../Icons/close"));
  EXPECT_TRUE(iconPixmap("no-such-icon", 16, Qt::black).isNull());
}

TEST(Icon, TemplateTakesTheSurroundingColourAndFitsItsSquare) {
  QPushButton button;
  QPalette palette = button.palette();
  palette.setColor(QPalette::ButtonText, Qt::red);
  button.setPalette(palette);
  Icon icon("close", 20, &button);
  icon.resize(icon.sizeHint());
  EXPECT_EQ(icon.sizeHint(), QSize(20, 20));

  const QImage drawn = icon.grab().toImage();
  EXPECT_GT(pixelsOf(drawn, Qt::red), 20);
  // No black may remain, so the whole shape takes the button's text colour.
  EXPECT_EQ(pixelsOf(drawn, Qt::black), 0);

  // 32 logical pixels at ratio 2.0 give 64 device pixels.
  const QPixmap big = iconPixmap("rect", 32, Qt::blue, 2.0);
  EXPECT_EQ(big.size(), QSize(64, 64));
  EXPECT_EQ(big.devicePixelRatio(), 2.0);
  EXPECT_GT(pixelsOf(big.toImage(), Qt::blue), 100);
}

TEST(DropShadow, AddsTheMarginAndCastsTheShadowBelow) {
  QImage input(100, 80, QImage::Format_ARGB32_Premultiplied);
  input.fill(Qt::white);
  const QImage out = addDropShadow(input, 2.0);
  // The margin is added on both sides: 100 + 2 * 120 = 340 and 80 + 2 * 120 = 320. At scale 1 it
  // is 60, giving 220 and 200.
  ASSERT_EQ(out.size(), QSize(340, 320));  // margin 120 at scale 2
  EXPECT_EQ(addDropShadow(input, 1.0).size(), QSize(220, 200));

  EXPECT_EQ(out.pixelColor(170, 160), QColor(Qt::white));
  // The picture covers x 120 to 219 and y 120 to 199, so these are its first and last pixels.
  EXPECT_EQ(out.pixelColor(120, 120), QColor(Qt::white));
  EXPECT_EQ(out.pixelColor(219, 199), QColor(Qt::white));

  // Shadow strength just outside the image, above versus below it.
  const int above = out.pixelColor(170, 110).alpha();
  // Both samples lie 10 pixels beyond an edge, at y 120 and y 200, so any difference comes from
  // the shadow's downward offset.
  const int below = out.pixelColor(170, 210).alpha();
  EXPECT_GT(below, above);
  EXPECT_GT(below, 10);
  EXPECT_LE(below, 128);
  EXPECT_EQ(out.pixelColor(0, 0).alpha(), 0);
}

TEST(DropShadow, NullImageComesBackUnchanged) {
  EXPECT_TRUE(addDropShadow(QImage(), 1.0).isNull());
}

}  // namespace
}  // namespace orvixel
