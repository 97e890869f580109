/*
 * Pins down the JSON form of an editor document in both directions: the exact shape that is
 * written, what a reader tolerates, and what makes a read fail. Two helpers splice raw JSON
 * fragments into a complete document, so a case spells out only the part it is about. Bad input
 * has to surface as JsonDecodeError and non-finite numbers on the way out as JsonEncodeError. The
 * last test feeds the backdrop decoder parsed objects directly, without a document around them.
 */
#include "tests/editor/DocumentFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

namespace orvixel {
namespace {

// Compared word for word. Annotation kinds and backdrop fills are both checked against it, so the
// two decoders have to report the same text.
const char* kOneKey = "Invalid number of keys found, expected one.";

// Pure text splicing, nothing is validated. The extra part lands directly before the annotations
// key, so it must be empty or end in a comma, as in "crop":null, further down.
QByteArray docWith(const char* annotationsJson, const char* extra = "") {
  return QByteArray(R"({"version":1,"baseImageFile":"a.png","pixelSize":[40,30],"scale":2,)") +
         extra + R"("annotations":)" + annotationsJson + "}";
}

// Kind and style go in as raw JSON, which lets a case pass a malformed one. The default style
// holds a colour alone, because the other style keys may be absent.
QByteArray oneAnnotation(const char* kind,
                         const char* style = R"({"color":{"r":1,"g":0,"b":0,"a":1}})") {
  return docWith(QByteArray(R"([{"id":"0F5C8E0B-2D0E-4B8A-9E5B-3A1F7C2D9E11","kind":)") + kind +
                 R"(,"style":)" + style + "}]");
}

TEST(DocumentJson, GeneratedDocumentsRoundTripExactly) {
  for (quint32 seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    // The second argument climbs from 1 to 22, drops to 0 at seed 23 and ends at 17 for seed 40,
    // so zero is covered once.
    const EditorDocument d = test::generatedDocument(seed, int(seed % 23));
    const QByteArray json = documentToJson(d);
    // Document equality has no tolerance, so a double written with too few digits would fail here.
    EXPECT_EQ(documentFromJson(json), d);
    // What is written again is what was read: nothing is lost in a save after a restart.
    EXPECT_EQ(documentToJson(documentFromJson(json)), json);
  }
}

TEST(DocumentJson, WritesTheStoredForm) {
  EditorDocument d = test::makeDocument(40, 30, 2);
  d.annotations.push_back(test::makeAnnotation(kind::Rect{{1, 2, 3, 4}}));
  d.annotations.push_back(test::makeAnnotation(kind::Pencil{}));
  const QJsonObject o = encodeDocument(d);
  // An unset crop or backdrop gets no key at all when written, although the reader also takes a
  // null crop.
  EXPECT_FALSE(o.contains("crop"));
  EXPECT_FALSE(o.contains("backdrop"));
  EXPECT_EQ(o["pixelSize"].toArray(), (QJsonArray{40, 30}));
  const QJsonObject rect = o["annotations"][0].toObject();
  // Compares the id with its own upper-case form, which checks the letter case without knowing the
  // id.
  EXPECT_EQ(rect["id"].toString(), rect["id"].toString().toUpper());
  // A rectangle is stored as origin and size. The second pair of 1, 2, 3, 4 stays [3,4]; as an
  // opposite corner it would be [4,6].
  EXPECT_EQ(QJsonDocument(rect["kind"].toObject()).toJson(QJsonDocument::Compact),
            R"({"rect":{"_0":[[1,2],[3,4]]}})");
  EXPECT_EQ(QJsonDocument(o["annotations"][1]["kind"].toObject()).toJson(QJsonDocument::Compact),
            R"({"pencil":{"_0":[]}})");
  const QJsonObject style = rect["style"].toObject();
  // QJsonObject returns its keys sorted, so this list is alphabetical whatever the write order.
  // textColor is not in it: an unset optional is left out.
  EXPECT_EQ(style.keys(), (QStringList{"blurMode", "color", "cornerRadius", "filled", "fontSize",
                                       "strokeWidth", "textBackground"}));
  EXPECT_EQ(style["blurMode"], "secure");
}

TEST(DocumentJson, ReadsTolerantlyWhereAllowed) {
  // Unknown keys at every level, payloads included; absent crop and backdrop.
  const EditorDocument d = documentFromJson(docWith(
      R"([{"id":"0f5c8e0b-2d0e-4b8a-9e5b-3a1f7c2d9e11","x":1,"kind":{"rect":{"_0":[[0,0],[10,10]],"q":2},"other":{}},"style":{"color":{"r":1,"g":0,"b":0,"a":1,"z":0},"new":true}}])",
      R"("future":[1,2],"crop":null,)"));
  ASSERT_EQ(d.annotations.size(), 1u);
  EXPECT_FALSE(d.crop);
  EXPECT_FALSE(d.backdrop);
  // The rect decodes although "other" stands beside it in the kind object: only known case names
  // count towards the one-key rule.
  EXPECT_TRUE(sameRect(std::get<kind::Rect>(d.annotations[0].kind).rect, {0, 0, 10, 10}));
  // A style holding only a colour takes the fixed fall-backs, whatever the tool.
  const Style& s = d.annotations[0].style;
  EXPECT_EQ(s.color, (Rgba{1, 0, 0, 1}));
  EXPECT_EQ(s.strokeWidth, 4);
  EXPECT_FALSE(s.filled);
  EXPECT_EQ(s.cornerRadius, 4);
  EXPECT_EQ(s.fontSize, 18);
  EXPECT_EQ(s.textBackground, TextBackground::none);
  EXPECT_EQ(s.blurMode, BlurMode::secure);
  EXPECT_FALSE(s.textColor);
  // Ties the reader's fall-backs to the member defaults of Style. Changing a default in one place
  // only breaks this line.
  EXPECT_EQ(styleFromJson("{}"), Style{});
}

TEST(DocumentJson, MalformedDocumentsFailWhole) {
  // The braced uuid is a form QUuid parses by itself, so refusing it takes a stricter check in the
  // decoder. 1e999 is beyond the range of a double, and 1.5 is a number but not a whole one, so
  // neither may be clamped or rounded.
  struct Case {
    const char* name;
    QByteArray json;
    const char* message;  // nullptr: any message
  } cases[] = {
      {"two case keys",
       oneAnnotation(R"({"rect":{"_0":[[0,0],[10,10]]},"line":{"from":[0,0],"to":[1,1]}})"),
       kOneKey},
      {"no case key", oneAnnotation("{}"), kOneKey},
      {"only unknown keys", oneAnnotation(R"({"square":{"_0":1}})"), kOneKey},
      {"bad blur mode", oneAnnotation(R"({"blur":{"_0":[[0,0],[1,1]]}})", R"({"blurMode":"fast"})"),
       nullptr},
      {"bad text background",
       oneAnnotation(R"({"blur":{"_0":[[0,0],[1,1]]}})", R"({"textBackground":"x"})"), nullptr},
      {"style of wrong type", oneAnnotation(R"({"blur":{"_0":[[0,0],[1,1]]}})", R"({"filled":1})"),
       nullptr},
      {"colour without alpha",
       oneAnnotation(R"({"counter":{"center":[1,1]}})", R"({"color":{"r":1,"g":0,"b":0}})"),
       nullptr},
      {"payload key missing", oneAnnotation(R"({"image":{"_0":[[0,0],[1,1]]}})"), nullptr},
      {"point of three", oneAnnotation(R"({"counter":{"center":[1,1,1]}})"), nullptr},
      {"pencil of numbers", oneAnnotation(R"({"pencil":{"_0":[1,2]}})"), nullptr},
      {"bad uuid",
       docWith(R"([{"id":"not-a-uuid","kind":{"counter":{"center":[1,1]}},"style":{}}])"), nullptr},
      {"braced uuid",
       docWith(
           R"([{"id":"{0F5C8E0B-2D0E-4B8A-9E5B-3A1F7C2D9E11}","kind":{"counter":{"center":[1,1]}},"style":{}}])"),
       nullptr},
      {"no version", R"({"baseImageFile":"a","pixelSize":[1,1],"scale":1,"annotations":[]})",
       nullptr},
      {"fractional version",
       R"({"version":1.5,"baseImageFile":"a","pixelSize":[1,1],"scale":1,"annotations":[]})",
       nullptr},
      {"overflowing number",
       R"({"version":1,"baseImageFile":"a","pixelSize":[1,1],"scale":1e999,"annotations":[]})",
       nullptr},
      {"not json", "{\"version\":", nullptr},
      {"not an object", "[]", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Caught by hand because some rows also compare the message. A row that decodes is recorded
    // without ending the test, so the rows after it still run.
    try {
      documentFromJson(c.json);
      ADD_FAILURE() << "decoded";
    } catch (const JsonDecodeError& e) {
      if (c.message) {
        EXPECT_EQ(e.description(), c.message);
      }
    }
  }
}

TEST(DocumentJson, NonFiniteNumbersFailTheEncode) {
  // JSON has no spelling for these values and Qt's writer would put null in their place, so the
  // encoder has to refuse them before a coordinate is lost.
  for (double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    EditorDocument d = test::makeDocument();
    d.annotations.push_back(test::makeAnnotation(kind::Counter{{1, bad}}));
    EXPECT_THROW(documentToJson(d), JsonEncodeError);
    // Styles are also encoded on their own, so that entry point needs the same refusal.
    Style s;
    s.strokeWidth = bad;
    EXPECT_THROW(styleToJson(s), JsonEncodeError);
  }
}

TEST(BackdropJson, DefaultsShadowFormsAndFillErrors) {
  const Backdrop black =
      decodeBackdrop(parseJsonObject(R"({"fill":{"color":{"_0":{"r":0,"g":0,"b":0,"a":1}}}})"));
  // Only the fill was given, so the other fields must equal those of a default Backdrop.
  Backdrop expected;
  expected.fill = fill::Color{{0, 0, 0, 1}};
  EXPECT_EQ(black, expected);
  EXPECT_EQ(decodeBackdrop(parseJsonObject("{}")), Backdrop{});

  // The shadow may be a boolean or a number. True means 50 and false means 0, while a missing key
  // means 50, so absent is not the same as false.
  struct Shadow {
    const char* json;
    double value;
  } shadows[] = {
      {R"({"shadow":true})", 50}, {R"({"shadow":false})", 0}, {R"({"shadow":20})", 20}, {"{}", 50}};
  for (const Shadow& s : shadows)
    EXPECT_EQ(decodeBackdrop(parseJsonObject(s.json)).shadow, s.value) << s.json;

  // Both fill names are known ones, so this breaks the same one-key rule as an annotation kind
  // with two cases.
  try {
    decodeBackdrop(parseJsonObject(
        R"({"fill":{"gradient":{"_0":2},"color":{"_0":{"r":0,"g":0,"b":0,"a":1}}}})"));
    ADD_FAILURE();
  } catch (const JsonDecodeError& e) {
    EXPECT_EQ(e.description(), kOneKey);
  }
  // A known fill name without its payload is an error, not a default gradient.
  EXPECT_THROW(decodeBackdrop(parseJsonObject(R"({"fill":{"gradient":{}}})")), JsonDecodeError);
  // A fractional alignment is refused rather than rounded, and the padding below is not converted
  // from a string.
  EXPECT_THROW(decodeBackdrop(parseJsonObject(R"({"alignment":4.5})")), JsonDecodeError);
  EXPECT_THROW(decodeBackdrop(parseJsonObject(R"({"padding":"64"})")), JsonDecodeError);
  // The unknown key beside the wallpaper is ignored, as it is for annotation kinds.
  EXPECT_EQ(
      std::get<fill::Wallpaper>(
          decodeBackdrop(parseJsonObject(R"({"fill":{"wallpaper":{"_0":"a.png"},"x":1}})")).fill)
          .name,
      "a.png");
}

}  // namespace
}  // namespace orvixel
