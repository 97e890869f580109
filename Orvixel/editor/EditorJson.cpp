/*
 * Converts editor documents and styles to JSON bytes and back. Writing builds nested objects from
 * small helpers and throws JsonEncodeError on a number that is not finite. Reading checks the type
 * of each value it uses and throws JsonDecodeError at the first bad one, so a caller gets a whole
 * document or none. Annotation kinds and backdrop fills are stored as an object whose one key
 * names the case and whose value holds its data. The document's main fields must be present, while
 * those of a style or backdrop keep their defaults when missing.
 */
#include "Orvixel/editor/EditorJson.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace orvixel {
namespace {

// Used both when no known case key is found and when there are several.
const QString kOneKey = QStringLiteral("Invalid number of keys found, expected one.");

// Marked noreturn so that functions such as toCase can end in a call to it without returning a
// value.
[[noreturn]] void fail(const QString& message) {
  throw JsonDecodeError(message);
}

// --- writing ---

QJsonValue number(double value) {
  // JSON has no form for infinity or NaN. Qt would write null, which the reader takes for a
  // missing value.
  if (!std::isfinite(value))
    throw JsonEncodeError(QStringLiteral("A number that is not finite cannot be written."));
  return value;
}

QJsonArray pair(double a, double b) {
  return QJsonArray{number(a), number(b)};
}
QJsonArray point(const QPointF& p) {
  return pair(p.x(), p.y());
}
QJsonArray rect(const QRectF& r) {
  // Nested as origin and size, not four numbers in a row: a rectangle at (10, 20) of 30 by 40
  // becomes [[10,20],[30,40]].
  return QJsonArray{pair(r.x(), r.y()), pair(r.width(), r.height())};
}
QJsonObject rgba(const Rgba& c) {
  return {{"r", number(c.r)}, {"g", number(c.g)}, {"b", number(c.b)}, {"a", number(c.a)}};
}
QJsonObject oneCase(const char* name, const QJsonObject& payload) {
  return {{QLatin1String(name), payload}};
}

// Exactly one of the tests matches, since a variant holds one kind. The payload keys, and the
// names from caseName, must agree with decodeKind or a saved document can't be read back.
QJsonObject encodeKind(const AnnotationKind& kind) {
  QJsonObject payload;
  if (auto* k = std::get_if<kind::Arrow>(&kind))
    payload = {{"from", point(k->from)}, {"to", point(k->to)}};
  if (auto* k = std::get_if<kind::Line>(&kind))
    payload = {{"from", point(k->from)}, {"to", point(k->to)}};
  if (auto* k = std::get_if<kind::Rect>(&kind)) payload = {{"_0", rect(k->rect)}};
  if (auto* k = std::get_if<kind::Ellipse>(&kind)) payload = {{"_0", rect(k->rect)}};
  if (auto* k = std::get_if<kind::Text>(&kind))
    payload = {{"origin", point(k->origin)}, {"string", k->string}};
  if (auto* k = std::get_if<kind::Blur>(&kind)) payload = {{"_0", rect(k->rect)}};
  if (auto* k = std::get_if<kind::Highlight>(&kind)) payload = {{"_0", rect(k->rect)}};
  if (auto* k = std::get_if<kind::Counter>(&kind)) payload = {{"center", point(k->center)}};
  if (auto* k = std::get_if<kind::Image>(&kind))
    payload = {{"_0", rect(k->rect)}, {"file", k->file}};
  if (auto* k = std::get_if<kind::Pencil>(&kind)) {
    QJsonArray points;
    for (const QPointF& p : k->points) points.append(point(p));
    payload = {{"_0", points}};
  }
  return oneCase(caseName(kind), payload);
}

// Every fill keeps its one value under "_0", as in {"gradient":{"_0":3}}, so decodeFill can fetch
// it before it looks at the case.
QJsonObject encodeFill(const BackdropFill& fill) {
  QJsonValue payload;
  if (auto* f = std::get_if<fill::Gradient>(&fill)) payload = f->index;
  if (auto* f = std::get_if<fill::Color>(&fill)) payload = rgba(f->color);
  if (auto* f = std::get_if<fill::Wallpaper>(&fill)) payload = f->name;
  if (auto* f = std::get_if<fill::Blurred>(&fill)) payload = f->style;
  return oneCase(caseName(fill), {{"_0", payload}});
}

// --- reading ---

// Reads one object's keys; `where` names the record in messages.
class Reader {
 public:
  Reader(const QJsonValue& value, const char* where) : where_(where) {
    if (!value.isObject()) fail(QStringLiteral("Expected an object for %1.").arg(where_));
    object_ = value.toObject();
  }

  // Absent for a missing key or null.
  std::optional<QJsonValue> optional(const char* key) const {
    const QJsonValue v = object_.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return v;
  }
  // Built on optional, so an explicit null fails just like a missing key.
  QJsonValue required(const char* key) const {
    auto v = optional(key);
    if (!v) fail(QStringLiteral("No value for the key \"%1\" of %2.").arg(key, where_));
    return *v;
  }
  const QJsonObject& object() const { return object_; }
  const QString& where() const { return where_; }

 private:
  QJsonObject object_;
  QString where_;
};

// Numbers only: a string such as "12" is refused, not converted.
double toNumber(const QJsonValue& v, const char* what) {
  if (!v.isDouble() || !std::isfinite(v.toDouble()))
    fail(QStringLiteral("Expected a number for %1.").arg(what));
  return v.toDouble();
}

int toInteger(const QJsonValue& v, const char* what) {
  const double d = toNumber(v, what);
  // 3.0 passes and 3.5 fails. The range is tested before the cast because converting a double that
  // doesn't fit in an int is undefined.
  if (d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0)
    fail(QStringLiteral("Expected an integer for %1.").arg(what));
  return int(d);
}

bool toBool(const QJsonValue& v, const char* what) {
  if (!v.isBool()) fail(QStringLiteral("Expected a Boolean for %1.").arg(what));
  return v.toBool();
}

QString toString(const QJsonValue& v, const char* what) {
  if (!v.isString()) fail(QStringLiteral("Expected a string for %1.").arg(what));
  return v.toString();
}

std::pair<double, double> toPair(const QJsonValue& v, const char* what) {
  // For a value that is not an array this gives an empty one, so converting before the check below
  // does no harm.
  const QJsonArray a = v.toArray();
  if (!v.isArray() || a.size() != 2) fail(QStringLiteral("Expected two numbers for %1.").arg(what));
  return {toNumber(a[0], what), toNumber(a[1], what)};
}

QPointF toPoint(const QJsonValue& v, const char* what) {
  const auto [x, y] = toPair(v, what);
  return {x, y};
}

QRectF toRect(const QJsonValue& v, const char* what) {
  const QJsonArray a = v.toArray();
  if (!v.isArray() || a.size() != 2)
    fail(QStringLiteral("Expected an origin and a size for %1.").arg(what));
  const auto [x, y] = toPair(a[0], what);
  const auto [w, h] = toPair(a[1], what);
  return {x, y, w, h};
}

// All four channels are required, so a colour without "a" fails instead of counting as opaque.
Rgba toRgba(const QJsonValue& v) {
  const Reader r(v, "a colour");
  return {toNumber(r.required("r"), "r"), toNumber(r.required("g"), "g"),
          toNumber(r.required("b"), "b"), toNumber(r.required("a"), "a")};
}

QUuid toUuid(const QJsonValue& v) {
  const QString text = toString(v, "an identifier");
  const QUuid id = QUuid::fromString(text);
  // fromString also takes braces and gives a null id for bad text, so the id is written out again
  // and compared with the input. Case is ignored because encodeAnnotation writes capitals while
  // QUuid writes small letters.
  if (text.size() != 36 || id.toString(QUuid::WithoutBraces).compare(text, Qt::CaseInsensitive))
    fail(QStringLiteral("Invalid identifier \"%1\".").arg(text));
  return id;
}

// The single case key of an enumeration object and its payload object.
std::pair<int, QJsonObject> oneCaseOf(const QJsonValue& v, const std::vector<const char*>& names,
                                      const char* what) {
  const Reader r(v, what);
  int found = -1;
  for (int i = 0; i < int(names.size()); ++i) {
    // Only known names are counted: an unknown key beside "arrow" is passed over, while "arrow"
    // together with "line" fails.
    if (!r.object().contains(QLatin1String(names[i]))) continue;
    if (found >= 0) fail(kOneKey);
    found = i;
  }
  if (found < 0) fail(kOneKey);
  const QJsonValue payload = r.object().value(QLatin1String(names[found]));
  // The payload must be an object even for a case with a single value, which sits under "_0".
  if (!payload.isObject())
    fail(QStringLiteral("Expected an object for the %1 case.").arg(names[found]));
  return {found, payload.toObject()};
}

AnnotationKind decodeKind(const QJsonValue& v) {
  // The position in this list is the case number in the switch below, so the two must be changed
  // together. A name added at the end without its own case would be read as a pencil.
  static const std::vector<const char*> names = {"arrow", "line",  "rect",      "ellipse",
                                                 "text",  "blur",  "highlight", "counter",
                                                 "image", "pencil"};
  const auto [index, payload] = oneCaseOf(v, names, "a kind");
  const Reader p(payload, names[index]);
  switch (index) {
    case 0:
      return kind::Arrow{toPoint(p.required("from"), "from"), toPoint(p.required("to"), "to")};
    case 1:
      return kind::Line{toPoint(p.required("from"), "from"), toPoint(p.required("to"), "to")};
    case 2:
      return kind::Rect{toRect(p.required("_0"), "rect")};
    case 3:
      return kind::Ellipse{toRect(p.required("_0"), "ellipse")};
    case 4:
      return kind::Text{toPoint(p.required("origin"), "origin"),
                        toString(p.required("string"), "string")};
    case 5:
      return kind::Blur{toRect(p.required("_0"), "blur")};
    case 6:
      return kind::Highlight{toRect(p.required("_0"), "highlight")};
    case 7:
      return kind::Counter{toPoint(p.required("center"), "center")};
    case 8:
      return kind::Image{toRect(p.required("_0"), "image"), toString(p.required("file"), "file")};
    // Index 9, pencil: oneCaseOf returns only positions within the list, so nothing else gets
    // here. An empty array is accepted and gives a stroke without points.
    default: {
      const QJsonValue points = p.required("_0");
      if (!points.isArray()) fail(QStringLiteral("Expected an array of points for pencil."));
      kind::Pencil pencil;
      for (const QJsonValue& point : points.toArray())
        pencil.points.push_back(toPoint(point, "pencil"));
      return pencil;
    }
  }
}

template <typename Enum, size_t N>
Enum toCase(const QJsonValue& v, const char* what, const std::array<Enum, N>& cases) {
  // Compared through caseName, the function the encoder writes with, so both directions share one
  // spelling. Letter case matters, and a case left out of the array passed in is refused.
  const QString name = toString(v, what);
  for (Enum c : cases)
    if (name == QLatin1String(caseName(c))) return c;
  fail(QStringLiteral("\"%1\" is not a case of %2.").arg(name, what));
}

BackdropFill decodeFill(const QJsonValue& v) {
  // As in decodeKind, the order here matches the switch, and the last name falls to its default.
  static const std::vector<const char*> names = {"gradient", "color", "wallpaper", "blurred"};
  const auto [index, payload] = oneCaseOf(v, names, "a fill");
  const QJsonValue value = Reader(payload, names[index]).required("_0");
  switch (index) {
    case 0:
      return fill::Gradient{toInteger(value, "gradient")};
    case 1:
      return fill::Color{toRgba(value)};
    case 2:
      return fill::Wallpaper{toString(value, "wallpaper")};
    default:
      return fill::Blurred{toInteger(value, "blurred")};
  }
}

// The style object itself is required, though it may be empty, since decodeStyle fills in what is
// missing.
Annotation decodeAnnotation(const QJsonValue& v) {
  const Reader r(v, "an annotation");
  return {toUuid(r.required("id")), decodeKind(r.required("kind")),
          decodeStyle(r.required("style"))};
}

}  // namespace

QJsonObject encodeStyle(const Style& s) {
  QJsonObject o{{"color", rgba(s.color)},
                {"strokeWidth", number(s.strokeWidth)},
                {"filled", s.filled},
                {"cornerRadius", number(s.cornerRadius)},
                {"fontSize", number(s.fontSize)},
                {"textBackground", QLatin1String(caseName(s.textBackground))},
                {"blurMode", QLatin1String(caseName(s.blurMode))}};
  // Left out when not set, so that reading gives an absent text colour again and not some fixed
  // one.
  if (s.textColor) o.insert("textColor", rgba(*s.textColor));
  return o;
}

// Starts from the defaults of Style and overwrites only what is present, so a style saved without
// some field still loads. A field that is present with the wrong type throws.
Style decodeStyle(const QJsonValue& value) {
  const Reader r(value, "a style");
  Style s;
  if (auto v = r.optional("color")) s.color = toRgba(*v);
  if (auto v = r.optional("strokeWidth")) s.strokeWidth = toNumber(*v, "strokeWidth");
  if (auto v = r.optional("filled")) s.filled = toBool(*v, "filled");
  if (auto v = r.optional("cornerRadius")) s.cornerRadius = toNumber(*v, "cornerRadius");
  if (auto v = r.optional("fontSize")) s.fontSize = toNumber(*v, "fontSize");
  if (auto v = r.optional("textBackground"))
    s.textBackground =
        toCase(*v, "textBackground",
               std::array{TextBackground::none, TextBackground::solid, TextBackground::label});
  if (auto v = r.optional("blurMode"))
    s.blurMode = toCase(*v, "blurMode", std::array{BlurMode::secure, BlurMode::smooth});
  if (auto v = r.optional("textColor")) s.textColor = toRgba(*v);
  return s;
}

QJsonObject encodeBackdrop(const Backdrop& b) {
  return {{"fill", encodeFill(b.fill)}, {"padding", number(b.padding)},
          {"inset", number(b.inset)},   {"autoBalance", b.autoBalance},
          {"shadow", number(b.shadow)}, {"cornerRadius", number(b.cornerRadius)},
          {"alignment", b.alignment},   {"ratio", number(b.ratio)}};
}

// Works like decodeStyle, with the defaults of Backdrop. A shadow of true is read as 50 and false
// as 0; the next save writes it as a number.
Backdrop decodeBackdrop(const QJsonValue& value) {
  const Reader r(value, "a backdrop");
  Backdrop b;
  if (auto v = r.optional("fill")) b.fill = decodeFill(*v);
  if (auto v = r.optional("padding")) b.padding = toNumber(*v, "padding");
  if (auto v = r.optional("inset")) b.inset = toNumber(*v, "inset");
  if (auto v = r.optional("autoBalance")) b.autoBalance = toBool(*v, "autoBalance");
  // Older backdrops stored the shadow as on or off.
  if (auto v = r.optional("shadow"))
    b.shadow = v->isBool() ? (v->toBool() ? 50 : 0) : toNumber(*v, "shadow");
  if (auto v = r.optional("cornerRadius")) b.cornerRadius = toNumber(*v, "cornerRadius");
  if (auto v = r.optional("alignment")) b.alignment = toInteger(*v, "alignment");
  if (auto v = r.optional("ratio")) b.ratio = toNumber(*v, "ratio");
  return b;
}

QJsonObject encodeAnnotation(const Annotation& a) {
  return {{"id", a.id.toString(QUuid::WithoutBraces).toUpper()},
          {"kind", encodeKind(a.kind)},
          {"style", encodeStyle(a.style)}};
}

// An absent crop or backdrop gets no key at all, which decodeDocument reads back as absent.
QJsonObject encodeDocument(const EditorDocument& d) {
  QJsonArray annotations;
  for (const Annotation& a : d.annotations) annotations.append(encodeAnnotation(a));
  QJsonObject o{{"version", d.version},
                {"baseImageFile", d.baseImageFile},
                {"pixelSize", pair(d.pixelSize.width(), d.pixelSize.height())},
                {"scale", number(d.scale)},
                {"annotations", annotations}};
  if (d.crop) o.insert("crop", rect(*d.crop));
  if (d.backdrop) o.insert("backdrop", encodeBackdrop(*d.backdrop));
  return o;
}

EditorDocument decodeDocument(const QJsonObject& object) {
  const Reader r(object, "the document");
  EditorDocument d;
  // Any integer is accepted and kept; the decoding below doesn't depend on it.
  d.version = toInteger(r.required("version"), "version");
  d.baseImageFile = toString(r.required("baseImageFile"), "baseImageFile");
  const auto [w, h] = toPair(r.required("pixelSize"), "pixelSize");
  d.pixelSize = {w, h};
  d.scale = toNumber(r.required("scale"), "scale");
  if (auto v = r.optional("crop")) d.crop = toRect(*v, "crop");
  const QJsonValue annotations = r.required("annotations");
  if (!annotations.isArray()) fail(QStringLiteral("Expected an array for annotations."));
  // One bad annotation fails the whole document; none is skipped.
  for (const QJsonValue& a : annotations.toArray()) d.annotations.push_back(decodeAnnotation(a));
  if (auto v = r.optional("backdrop")) d.backdrop = decodeBackdrop(*v);
  return d;
}

QByteArray compactJson(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Tells broken JSON from valid JSON of the wrong shape: [] parses but is refused because the top
// level must be an object.
QJsonObject parseJsonObject(const QByteArray& json) {
  QJsonParseError error;
  const QJsonDocument parsed = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError)
    fail(QStringLiteral("The data is not valid JSON: %1.").arg(error.errorString()));
  if (!parsed.isObject()) fail(QStringLiteral("Expected an object at the top level."));
  return parsed.object();
}

QByteArray documentToJson(const EditorDocument& document) {
  return compactJson(encodeDocument(document));
}
// Unlike a style, a document can't be read from {}: the missing version already throws.
EditorDocument documentFromJson(const QByteArray& json) {
  return decodeDocument(parseJsonObject(json));
}
QByteArray styleToJson(const Style& style) {
  return compactJson(encodeStyle(style));
}
// {} is valid here and gives the default style.
Style styleFromJson(const QByteArray& json) {
  return decodeStyle(parseJsonObject(json));
}

}  // namespace orvixel
