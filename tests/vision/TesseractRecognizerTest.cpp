/*
 * Runs Tesseract on text rendered in the test and compares what it reads with the source strings,
 * so the English data must be installed. Other tests cover the steps around recognition: mapping
 * language tags to data names, choosing among installed data, turning light-on-dark images round,
 * and enlarging small text before it is read.
 */
#include "platform/imageio/LanczosScaler.h"
#include "platform/vision/TessdataLanguages.h"
#include "platform/vision/TesseractRecognizer.h"
#include "tests/support/RenderedText.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace orvixel {
namespace {

using test::characterErrorRate;
using test::renderText;
using test::TextLook;

// Lines are joined with a newline just as the reference text is, so a missing or extra line counts
// as an error too.
QString joined(const std::vector<RecognizedLine>& lines) {
  QStringList texts;
  for (const auto& line : lines) texts << line.text;
  return texts.join(u'\n');
}

TEST(TessdataLanguages, TagsMapOntoTraineddataAndBack) {
  struct Case {
    const char* tag;
    const char* name;
  };
  // The region is ignored, with `-` or `_` as separator: "fr_CA" gives "fra". For Chinese the
  // script decides, and a bare "zh" means simplified.
  for (const Case& c : {Case{"en-US", "eng"}, Case{"en-GB", "eng"}, Case{"de", "deu"},
                        Case{"pt-PT", "por"}, Case{"zh-Hant-TW", "chi_tra"},
                        Case{"zh-Hans", "chi_sim"}, Case{"zh", "chi_sim"}, Case{"fr_CA", "fra"}}) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(tessdata::nameForTag(QString::fromLatin1(c.tag)), QString::fromLatin1(c.name));
  }
  EXPECT_FALSE(tessdata::nameForTag(QStringLiteral("xx-YY")));
  // The way back is not a full inverse: "en-GB" maps to "eng", which returns as "en-US".
  EXPECT_EQ(tessdata::tagForName(QStringLiteral("eng")), QStringLiteral("en-US"));
  EXPECT_FALSE(tessdata::tagForName(QStringLiteral("osd")));
}

TEST(TessdataLanguages, ChoosesInstalledDataOrFallsBack) {
  const QStringList installed{QStringLiteral("deu"), QStringLiteral("eng"), QStringLiteral("osd")};
  EXPECT_EQ(tessdata::choose(QStringLiteral("de-DE"), installed), QStringLiteral("deu"));
  // Not installed, unknown, or no language: English.
  EXPECT_EQ(tessdata::choose(QStringLiteral("fr-FR"), installed), QStringLiteral("eng"));
  EXPECT_EQ(tessdata::choose(QStringLiteral("xx"), installed), QStringLiteral("eng"));
  EXPECT_EQ(tessdata::choose(std::nullopt, installed), QStringLiteral("eng"));
  // Without English the first installed language; orientation data is no language.
  EXPECT_EQ(tessdata::choose(std::nullopt, {QStringLiteral("osd"), QStringLiteral("spa")}),
            QStringLiteral("spa"));
  EXPECT_FALSE(tessdata::choose(std::nullopt, {QStringLiteral("osd")}));
}

class TesseractRecognizerTest : public ::testing::Test {
 protected:
  // One recognizer serves all tests of this fixture and lives until the program ends, so anything
  // a call leaves behind could show up in a later test.
  static TesseractRecognizer& recognizer() {
    static TesseractRecognizer instance;
    return instance;
  }
};

TEST_F(TesseractRecognizerTest, ReadsScreenTextInLightAndDarkSansAndMono) {
  const QStringList text{QStringLiteral("The quick brown fox jumps over the lazy dog"),
                         QStringLiteral("Settings saved at 10:42, 3 files changed")};
  // Two fonts, two colour schemes and three sizes make twelve images. After doubling, the text is
  // 20, 24 or 28 px high.
  for (const char* family : {"DejaVu Sans", "DejaVu Sans Mono"}) {
    for (bool dark : {false, true}) {
      for (int px : {10, 12, 14}) {
        SCOPED_TRACE(QStringLiteral("%1 %2 px %3")
                         .arg(family)
                         .arg(px)
                         .arg(dark ? "dark" : "light")
                         .toStdString());
        const QImage image = renderText(text, {QString::fromLatin1(family), px, dark});
        // Screen text at one pixel per point is read at twice its size, as text capture does.
        const QImage big = lanczosScale(image, image.size() * 2);
        const auto lines = recognizer().recognize(big, {});
        // A small share of misread characters is tolerated, but the number of lines must be exact.
        EXPECT_LT(characterErrorRate(text.join(u'\n'), joined(lines)), 0.05)
            << joined(lines).toStdString();
        EXPECT_EQ(lines.size(), 2u);
      }
    }
  }
}

TEST_F(TesseractRecognizerTest, BoxesAreNormalisedFromTheBottomLeft) {
  // The two empty strings leave a gap between the texts and must not come back as lines, hence two
  // results from four rows.
  const QImage image = renderText(
      {QStringLiteral("Top line here"), QString(), QString(), QStringLiteral("Bottom line here")},
      {QStringLiteral("DejaVu Sans"), 28, false});
  const auto lines = recognizer().recognize(image, {false, std::nullopt});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, QStringLiteral("Top line here"));
  // With the origin at the bottom left, the upper line has the larger y.
  EXPECT_GT(lines[0].box.y(), lines[1].box.y());
  for (const auto& line : lines) {
    EXPECT_GT(line.box.x(), 0.0);
    EXPECT_GT(line.box.y(), 0.0);
    EXPECT_LE(line.box.right(), 1.0);
    EXPECT_LE(line.box.bottom(), 1.0);  // y + height: the top edge in bottom-up coordinates
  }
}

TEST_F(TesseractRecognizerTest, EachCallSeesOnlyItsOwnImage) {
  const QImage first =
      renderText({QStringLiteral("alpha beta gamma")}, {QStringLiteral("DejaVu Sans"), 28});
  QImage blank(first.size(), QImage::Format_RGB32);
  // A new QImage has uninitialised pixels, so the fill is what makes it blank.
  blank.fill(Qt::white);
  EXPECT_FALSE(recognizer().recognize(first, {}).empty());
  // The order is the point: text first, then a blank image of the same size, so words left over
  // from the first call would appear here. A null image gives no lines and does not throw.
  EXPECT_TRUE(recognizer().recognize(blank, {}).empty());
  EXPECT_TRUE(recognizer().recognize(QImage(), {}).empty());
}

TEST_F(TesseractRecognizerTest, UnknownOrMissingLanguageFallsBackToEnglish) {
  const QImage image =
      renderText({QStringLiteral("Hello World")}, {QStringLiteral("DejaVu Sans"), 28});
  // "de-DE" may find German data or fall back to English, depending on the machine; the expected
  // text is the same in both cases.
  for (const char* tag : {"en-US", "de-DE", "xx-YY"}) {
    SCOPED_TRACE(tag);
    const auto lines = recognizer().recognize(image, {true, QString::fromLatin1(tag)});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, QStringLiteral("Hello World"));
  }
  EXPECT_TRUE(recognizer().languages().contains(QStringLiteral("en-US")));
}

TEST(TesseractRecognizerData, NoInstalledDataIsAnErrorAndNoLanguages) {
  QTemporaryDir empty;
  // A separate instance, pointed at an empty folder. Constructing it must succeed: the missing
  // data is reported by recognize() as an exception, while languages() just returns an empty list.
  TesseractRecognizer recognizer(empty.path());
  const QImage image = renderText({QStringLiteral("Hello")}, {});
  EXPECT_THROW(recognizer.recognize(image, {}), RecognitionError);
  EXPECT_TRUE(recognizer.languages().isEmpty());
}

TEST(TesseractRecognizerPrepare, InvertsLightOnDarkOnly) {
  QImage dark(8, 8, QImage::Format_RGB32);
  dark.fill(QColor(20, 20, 20));
  QImage light(8, 8, QImage::Format_RGB32);
  light.fill(QColor(240, 240, 240));
  // Both results must be light: inverting 20 gives 255 - 20 = 235, while 240 has to stay as it is,
  // since inverting it would give 15.
  EXPECT_GT(qGray(TesseractRecognizer::prepare(dark).pixel(0, 0)), 200);
  EXPECT_GT(qGray(TesseractRecognizer::prepare(light).pixel(0, 0)), 200);
}

TEST(LanczosScale, DoublesAndKeepsFlatColour) {
  QImage image(10, 6, QImage::Format_RGB32);
  image.fill(QColor(10, 200, 30));
  const QImage out = lanczosScale(image, {20, 12});
  ASSERT_EQ(out.size(), QSize(20, 12));
  // Interpolating between equal pixels must return exactly their colour, so filter weights that do
  // not add up to one would show here.
  EXPECT_EQ(QColor(out.pixel(7, 5)), QColor(10, 200, 30));
  EXPECT_TRUE(lanczosScale(QImage(), {4, 4}).isNull());
}

}  // namespace
}  // namespace orvixel
