/*
 * Builds the text parts of a request and checks the content type of an answer. Path parameters,
 * query names and query values all pass through escapeComponent, so their separators cannot be
 * mistaken for those of the URL. The typed QueryWriter overloads turn their value into text and
 * hand it to the QString overload, which does the joining.
 */
#include "OrvixelAPI/OperationFamily.h"

namespace orvixel::api {

AcceptableContentType AcceptableContentType::fromRawValue(const QString& text) {
  if (text.toLower() == QLatin1String("application/json")) return json();
  return other(text);
}

// Full quality writes no q at all; 500 gives "; q=0.500" and 5 gives "; q=0.005". Values outside 0
// to 1000 are clamped, so 1500 gives "; q=1.000".
QByteArray AcceptEntry::written() const {
  QByteArray out = contentType.rawValue().toUtf8();
  if (quality != 1000) {
    const int q = std::clamp(quality, 0, 1000);
    out += "; q=" + QByteArray::number(q / 1000) + '.' +
           QByteArray::number(q % 1000).rightJustified(3, '0');
  }
  return out;
}

std::vector<AcceptEntry> defaultAcceptList() {
  std::vector<AcceptEntry> out;
  for (const auto& type : AcceptableContentType::allCases()) out.push_back({type, 1000});
  return out;
}

QByteArray acceptHeaderValue(const std::vector<AcceptEntry>& accept) {
  QByteArray out;
  for (const auto& entry : accept) {
    if (!out.isEmpty()) out += ", ";
    out += entry.written();
  }
  return out;
}

void checkJsonContentType(const HeaderFields& headers) {
  const auto raw = headers.value("Content-Type");
  if (!raw) return;
  const auto media = parseMediaType(*raw);
  if (!media) return;  // an unparsable value counts as absent
  if (media->subtype == QLatin1String("*")) return;
  if (media->type.compare(QLatin1String("application"), Qt::CaseInsensitive) == 0 &&
      media->subtype.compare(QLatin1String("json"), Qt::CaseInsensitive) == 0)
    return;
  throw ContentTypeMismatch{media->type + u'/' + media->subtype};
}

QByteArray escapeComponent(const QString& text) {
  // Qt keeps exactly the unreserved bytes and writes every other one as %XX in upper case.
  return text.toUtf8().toPercentEncoding();
}

QByteArray renderPath(std::string_view templ, const std::vector<QString>& parameters) {
  QByteArray path(templ.data(), templ.size());
  for (const QString& parameter : parameters) {
    // Dots survive percent-encoding, so dot segments have to be caught before escaping.
    if (parameter.isEmpty() || parameter == QLatin1String(".") || parameter == QLatin1String(".."))
      throw ClientError(ClientError::Kind::Encoding,
                        QStringLiteral("a path parameter is empty or a dot segment"));
    // Searching from the start again is sound because escaping turns braces into %7B and %7D, so
    // an inserted parameter cannot supply a new "{}".
    const qsizetype at = path.indexOf("{}");
    if (at < 0) break;
    path.replace(at, 2, escapeComponent(parameter));
  }
  return path;
}

void QueryWriter::add(std::string_view name, const std::optional<QString>& value) {
  // Absent writes nothing, but a present empty string writes "name=".
  if (!value) return;
  if (!text_.isEmpty()) text_ += '&';
  text_ += escapeComponent(QString::fromLatin1(name.data(), qsizetype(name.size()))) + '=' +
           escapeComponent(*value);
}

void QueryWriter::add(std::string_view name, const std::optional<std::int64_t>& value) {
  if (value) add(name, std::optional<QString>(QString::number(*value)));
}

void QueryWriter::add(std::string_view name, const std::optional<bool>& value) {
  if (value)
    add(name, std::optional<QString>(*value ? QStringLiteral("true") : QStringLiteral("false")));
}

}  // namespace orvixel::api
