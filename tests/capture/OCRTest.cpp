/*
 * Checks how recognised lines become text, how code-like text and links are spotted, and how an
 * image is handed to the recogniser. The first tests call helpers directly with hand-made input.
 * The sequence tests swap in a fake recogniser, run a read and then inspect the calls the fake
 * recorded or the result that came back. Boxes are fractions of the image with y growing upwards,
 * so a larger y means nearer the top.
 */
#include "Orvixel/capture/OCR.h"
#include "platform/vision/FakeTextRecognizer.h"

#include <gtest/gtest.h>

namespace orvixel {
namespace {

using OCR::Line;

// The box is in fractions of the image and y is its lower edge, so a line at 0.8 stands above one
// at 0.1.
Line line(const char* text, double x, double y, double w, double h) {
  return {QString::fromUtf8(text), QRectF(x, y, w, h)};
}

// In the chain case the centres are 0.95, 0.91 and 0.87. The third is 0.04 below the second but
// 0.08 below the first, more than half the height of 0.1, so comparing with the previous line
// instead would join all three.
TEST(OCRAssembleLines, GroupsByTheFirstLineOfEachGroup) {
  struct Case {
    const char* name;
    std::vector<Line> lines;
    const char* expected;
  };
  const std::vector<Case> cases{
      {"empty", {}, ""},
      // Centres 0.05 apart with heights 0.1: exactly half the smaller height is two lines.
      {"exactly half apart",
       {line("a", 0, 0.50, 0.1, 0.1), line("b", 0.2, 0.45, 0.1, 0.1)},
       "a\nb"},
      {"just under half", {line("a", 0, 0.50, 0.1, 0.1), line("b", 0.2, 0.4501, 0.1, 0.1)}, "a b"},
      // Steps of 0.4 height: the third is 0.8 from the group's first line, so starts a new one.
      {"chain",
       {line("one", 0, 0.90, 0.1, 0.1), line("two", 0.2, 0.86, 0.1, 0.1),
        line("three", 0.4, 0.82, 0.1, 0.1)},
       "one two\nthree"},
      {"right to left",
       {line("world", 0.5, 0.5, 0.2, 0.1), line("hello", 0.1, 0.5, 0.2, 0.1)},
       "hello world"},
      {"top to bottom",
       {line("low", 0, 0.1, 0.2, 0.1), line("high", 0, 0.8, 0.2, 0.1)},
       "high\nlow"},
      {"empty text keeps its separator",
       {line("x", 0, 0.8, 0.1, 0.1), line("", 0, 0.5, 0.1, 0.1), line("y", 0, 0.2, 0.1, 0.1)},
       "x\n\ny"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OCR::assembleLines(c.lines), QString::fromUtf8(c.expected));
  }
}

// Three of the five characters in f(x); count as code, which gives 0.6. Text of nothing but white
// space leaves no characters to divide by and must score 0.
TEST(OCRCodeScore, CountsCodePunctuationAmongNonSpaceCharacters) {
  EXPECT_DOUBLE_EQ(OCR::codeScore(QStringLiteral(" \t\n ")), 0.0);
  EXPECT_DOUBLE_EQ(OCR::codeScore(QString()), 0.0);
  EXPECT_DOUBLE_EQ(OCR::codeScore(QStringLiteral("f(x);")), 0.6);
  EXPECT_DOUBLE_EQ(OCR::codeScore(QStringLiteral("{}();=$<>[]|&*/\\`~#")), 1.0);
  // A letter with a combining mark is one character.
  EXPECT_DOUBLE_EQ(OCR::codeScore(QStringLiteral("e\u0301;")), 0.5);
}

TEST(OCRFirstLink, TakesTheFirstHttpLink) {
  struct Case {
    const char* text;
    const char* link;  // empty: none
  };
  for (const Case& c : {
           Case{"see ftp://files.example.org/a then https://example.com/x",
                "https://example.com/x"},
           Case{"HTTPS://EXAMPLE.COM/Path", "HTTPS://EXAMPLE.COM/Path"},
           Case{"go to www.example.com.", "http://www.example.com"},
           Case{"docs at example.com/path?q=1, then", "http://example.com/path?q=1"},
           Case{"see Docs.Example.IO", "http://Docs.Example.IO"},
           Case{"run setup.py, read notes.md and main.cpp", ""},
           Case{"version 2.4.1 of obj.method()", ""},
           Case{"write to someone@example.com", ""},
           Case{"example.community", ""},
           Case{"(see https://example.com/a_(b))", "https://example.com/a_(b)"},
           Case{"(see https://example.com/a).", "https://example.com/a"},
           Case{"mailto:someone@example.com only", ""},
           Case{"ftp://example.org", ""},
           Case{"no links here", ""},
       }) {
    SCOPED_TRACE(c.text);
    const auto link = OCR::firstLink(QString::fromUtf8(c.text));
    if (*c.link == 0) {
      // The message is built only when the expectation fails, which means link holds a value, so
      // dereferencing it here is valid.
      EXPECT_FALSE(link) << link->toString().toStdString();
    } else {
      ASSERT_TRUE(link);
      // QUrl lowercases the scheme and host, so both sides go through it; the case of the path
      // still has to match.
      EXPECT_EQ(link->toString(), QUrl(QString::fromUtf8(c.link)).toString());
    }
  }
}

// Puts a fake recogniser in place of the shared one for each test and hands the former one back
// afterwards.
class OCRSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto fake = std::make_unique<FakeTextRecognizer>();
    // Taken before the move, which leaves the unique_ptr null. The pointer does not own the fake
    // and must not be used after TearDown.
    fake_ = fake.get();
    previous_ = setTextRecognizer(std::move(fake));
  }
  void TearDown() override { setTextRecognizer(std::move(previous_)); }

  QImage image(int w, int h) {
    QImage i(w, h, QImage::Format_RGB32);
    i.fill(Qt::white);
    return i;
  }

  FakeTextRecognizer* fake_ = nullptr;
  std::unique_ptr<TextRecognizer> previous_;
};

// The second argument is pixels per point: at 1.0 the 40 × 20 image reaches the recogniser
// doubled, at 2.0 unchanged.
TEST_F(OCRSequenceTest, UpscalesBelowTwoPixelsPerPoint) {
  OCR::readText(image(40, 20), 1.0, false, std::nullopt);
  OCR::readText(image(40, 20), 2.0, false, std::nullopt);
  ASSERT_EQ(fake_->calls().size(), 2u);
  EXPECT_EQ(fake_->calls()[0].size, QSize(80, 40));
  EXPECT_EQ(fake_->calls()[1].size, QSize(40, 20));
}

// The first answer scores 0.6, so a second pass runs with correction off and its text becomes the
// result; the language goes along unchanged.
TEST_F(OCRSequenceTest, CodeLikeTextIsReadAgainWithoutCorrection) {
  fake_->setAnswer([](const QImage&, const RecognitionRequest& r) {
    return std::vector<Line>{
        line(r.languageCorrection ? "f(x);" : "f(x); uncorrected", 0, 0.5, 1, 0.1)};
  });
  EXPECT_EQ(OCR::readText(image(10, 10), 2.0, true, QStringLiteral("de-DE")),
            QStringLiteral("f(x); uncorrected"));
  ASSERT_EQ(fake_->calls().size(), 2u);
  EXPECT_TRUE(fake_->calls()[0].request.languageCorrection);
  EXPECT_FALSE(fake_->calls()[1].request.languageCorrection);
  EXPECT_EQ(fake_->calls()[1].request.language, QStringLiteral("de-DE"));

  // Exactly 0.05 (one code character among twenty) is not code; correction off never repeats.
  fake_->setAnswer([](const QImage&, const RecognitionRequest&) {
    return std::vector<Line>{line("abcdefghijklmnopqrs;", 0, 0.5, 1, 0.1)};
  });
  OCR::readText(image(10, 10), 2.0, true, std::nullopt);
  OCR::readText(QImage(image(10, 10)), 2.0, false, std::nullopt);
  // Two calls from the first part, since setting a new answer keeps the record, plus one for each
  // of the two reads above.
  EXPECT_EQ(fake_->calls().size(), 4u);
}

TEST_F(OCRSequenceTest, RecogniserErrorsPassThrough) {
  fake_->setAnswer([](const QImage&, const RecognitionRequest&) -> std::vector<Line> {
    throw RecognitionError(QStringLiteral("broken"));
  });
  EXPECT_THROW(OCR::readText(image(10, 10), 2.0, true, std::nullopt), RecognitionError);
}

TEST_F(OCRSequenceTest, TallImagesAreReadInTilesMappedBackOntoTheWholeImage) {
  // Black bars stand for text lines; the fake reads every run of black rows in the tile it is
  // given as one line, so bars in the overlap are seen twice and bars at a cut are seen in part.
  fake_->setAnswer([](const QImage& tile, const RecognitionRequest&) {
    std::vector<Line> lines;
    const double h = tile.height();
    for (int y = 0; y < tile.height();) {
      if (qGray(tile.pixel(5, y)) > 128) {
        ++y;
        continue;
      }
      const int top = y;
      while (y < tile.height() && qGray(tile.pixel(5, y)) <= 128) ++y;
      // Rows count down but box y counts up, so the row just past the bar gives the lower edge: in
      // a tile of 100 rows, a bar on rows 10 to 29 gets y 0.7 and height 0.2.
      lines.push_back({QStringLiteral("bar"), QRectF(0.1, (h - y) / h, 0.5, (y - top) / h)});
    }
    return lines;
  });
  const int height = 10000;
  // Inside one tile, in the overlap on either side of its middle, across a cut, and at the end.
  const std::vector<int> bars{100, 3900, 3950, 4090, 7800, 9970};
  QImage tall = image(500, height);
  for (int top : bars) {
    for (int y = top; y < top + 20; ++y)
      for (int x = 0; x < 500; ++x) tall.setPixel(x, y, qRgb(0, 0, 0));
  }
  const auto lines = OCR::recognizeText(tall, true, std::nullopt);
  for (const auto& call : fake_->calls()) {
    EXPECT_LE(call.size.height(), OCR::kTileHeight);
    EXPECT_EQ(call.size.width(), 500);
  }
  EXPECT_EQ(fake_->calls().size(), 3u);
  std::vector<int> tops;  // whole-image pixel rows of the kept lines' top edges
  for (const auto& l : lines) {
    // bottom() is y plus height, the upper edge here: a bar at row 3900 has 0.61, and (1 - 0.61) *
    // 10000 gives 3900 back. Rounding removes the floating-point remainder.
    tops.push_back(int(std::lround((1.0 - l.box.bottom()) * height)));
    // A bar seen in part at a cut would come out shorter than 20 rows, so this shows that a whole
    // sighting was kept.
    EXPECT_NEAR(l.box.height() * height, 20.0, 1e-6);
    EXPECT_NEAR(l.box.x(), 0.1, 1e-9);
  }
  std::sort(tops.begin(), tops.end());
  // The length matters as much as the values: a bar kept from two tiles would be listed twice.
  EXPECT_EQ(tops, bars);
}

TEST(OCRSupportedLanguages, OffersEnglishAtLeast) {
  EXPECT_TRUE(OCR::supportedLanguages().contains(QStringLiteral("en-US")));
}

}  // namespace
}  // namespace orvixel
