/*
 * Checks what is done to a screenshot's look, namely downscaling, border and backdrop, and which
 * shutter sound is played. The image helpers are tested as plain functions, while
 * applyShotDecorations and playShutterSound follow the settings and so run on ControllerTest with
 * its in-memory defaults and fake player. A setting stays in force for the rest of its test, so
 * the order of the steps matters.
 */
#include "tests/controller/ControllerFixture.h"

#include "Orvixel/capture/ShotDecorations.h"
#include "Orvixel/capture/ShutterSound.h"

namespace orvixel::test {
namespace {

QImage solid(int w, int h, QColor color = Qt::white) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  return image;
}

TEST(Downscale, KeepsAspectCutsToWholePixelsAndNeverEnlarges) {
  struct Case {
    QSize in;
    int side;
    QSize out;
  };
  // The limit applies to the longer side and the other follows, cut down: 600 x 501 / 1001 = 300.3
  // gives 300, and 601 / 2 = 300.5 also gives 300. The last case would come to 0.01 and is held at
  // one pixel.
  const Case cases[] = {
      {{1001, 600}, 501, {501, 300}},    {{1000, 601}, 500, {500, 300}},
      {{2880, 1800}, 1440, {1440, 900}}, {{100, 50}, 640, {100, 50}},
      {{1000, 1}, 10, {10, 1}},
  };
  for (const Case& c : cases) {
    const auto out = downscaleImage(solid(c.in.width(), c.in.height()), c.side);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), c.out) << c.in.width() << "x" << c.in.height();
  }
  // A null image or a side of zero gives no result, so callers must check before using it.
  EXPECT_FALSE(downscaleImage(QImage(), 10));
  EXPECT_FALSE(downscaleImage(solid(10, 10), 0));
}

TEST(ShotBorder, CoversTheOutermostPixelsInTranslucentGreyAndKeepsTheSize) {
  const QImage bordered = addShotBorder(solid(20, 10, Qt::black));
  ASSERT_EQ(bordered.size(), QSize(20, 10));
  // Two opposite corners and points on the top, left and right edges. Over black the expected
  // value is 0.5 x 0.6 x 255 = 76.5.
  for (QPoint p : {QPoint(0, 0), QPoint(19, 9), QPoint(10, 0), QPoint(0, 5), QPoint(19, 5)}) {
    const QColor c = bordered.pixelColor(p);
    EXPECT_NEAR(c.red(), 77, 2) << p.x() << "," << p.y();  // 0.5 grey at 60 % over black
  }
  EXPECT_EQ(bordered.pixelColor(1, 1), QColor(Qt::black));
  EXPECT_EQ(bordered.pixelColor(10, 5), QColor(Qt::black));
}

class DecorationsTest : public ControllerTest {};

TEST_F(DecorationsTest, OnePixelPerPointThenBorderOnTheScaledImage) {
  auto [same, sameScale] = applyShotDecorations(solid(1001, 600), 2);
  EXPECT_EQ(same.size(), QSize(1001, 600));
  EXPECT_EQ(sameScale, 2);

  defaults().setValue(key::shotRetina1x, true);
  defaults().setValue(key::shotBorder, true);
  // At scale 2 the width is 1001 / 2 = 500.5 points, rounded up to 501, and the scale returned
  // drops to 1.
  auto [scaled, scale] = applyShotDecorations(solid(1001, 600, Qt::black), 2);
  EXPECT_EQ(scaled.size(), QSize(501, 300));
  EXPECT_EQ(scale, 1);
  // Grey at x 0 and pure black at x 1 show that the border goes on after scaling; shrinking it
  // along with the image would have blended it.
  EXPECT_NEAR(scaled.pixelColor(0, 150).red(), 77, 2);
  EXPECT_EQ(scaled.pixelColor(1, 150), QColor(Qt::black));

  // At scale 1 there is already one pixel per point, so the size stays even with the setting on.
  auto [oneX, oneScale] = applyShotDecorations(solid(50, 40), 1);
  EXPECT_EQ(oneX.size(), QSize(50, 40));
  EXPECT_EQ(oneScale, 1);
}

TEST_F(DecorationsTest, BackdropPresetNamedBySettingFramesTheShot) {
  defaults().setValue(key::backdropPresets,
                      QByteArray(R"({"Green":{"fill":{"color":{"_0":{"r":0,"g":1,"b":0,"a":1}}},)"
                                 R"("padding":10,"shadow":0}})"));
  // With no preset named, or a name that matches none, the shot keeps its size.
  for (const char* missing : {"", "Deleted"}) {
    defaults().setValue(key::shotBackground, missing);
    EXPECT_EQ(applyShotDecorations(solid(40, 30), 2).first.size(), QSize(40, 30)) << missing;
  }
  defaults().setValue(key::shotBackground, "Green");
  defaults().setValue(key::shotBorder, true);
  auto [framed, scale] = applyShotDecorations(solid(40, 30, Qt::black), 2);
  EXPECT_EQ(scale, 2);
  EXPECT_EQ(framed.size(), QSize(80, 70));  // 10 points of padding at scale 2 on each side
  EXPECT_EQ(framed.pixelColor(5, 5), QColor(0, 255, 0));
  // The shot starts at 20,20 inside the frame, so x 20 is its left edge and 40,35 lies in its
  // interior.
  EXPECT_NEAR(framed.pixelColor(20, 35).red(), 77, 2);  // the border lies on the shot itself
  EXPECT_EQ(framed.pixelColor(40, 35), QColor(Qt::black));
}

TEST_F(DecorationsTest, ShutterFollowsTheSwitchTheChoiceAndRestarts) {
  playShutterSound();
  defaults().setValue(key::shutterSound, "classic");
  playShutterSound();
  defaults().setValue(key::shutterSound, "no such sound");
  playShutterSound();
  defaults().setValue(key::captureSound, false);
  playShutterSound();
  playShutterSound(QStringLiteral("soft"));  // the settings' preview ignores the switch
  // Five calls give four sounds: the default, the classic choice, the default again for an unknown
  // name, nothing while switched off, then the sound asked for by name.
  EXPECT_EQ(sound_->played, (QStringList{"screen-capture", "camera-shutter", "screen-capture",
                                         "audio-volume-change"}));
}

}  // namespace
}  // namespace orvixel::test
