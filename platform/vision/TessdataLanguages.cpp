#include "platform/vision/TessdataLanguages.h"

#include <QDir>

#include <array>

namespace orvixel::tessdata {
namespace {

struct Entry {
  const char* tag;   // what the settings offer (the first entry of a name is its offered tag)
  const char* name;  // the traineddata file's base name
};

// Tags are matched on their language subtag, or on language and script where the data differs
// by script. The offered tag carries the region the settings show by default.
constexpr std::array kTable{
    Entry{"en-US", "eng"},       Entry{"de-DE", "deu"},       Entry{"fr-FR", "fra"},
    Entry{"es-ES", "spa"},       Entry{"it-IT", "ita"},       Entry{"pt-BR", "por"},
    Entry{"nl-NL", "nld"},       Entry{"sv-SE", "swe"},       Entry{"da-DK", "dan"},
    Entry{"nb-NO", "nor"},       Entry{"no", "nor"},          Entry{"fi-FI", "fin"},
    Entry{"pl-PL", "pol"},       Entry{"cs-CZ", "ces"},       Entry{"sk-SK", "slk"},
    Entry{"hu-HU", "hun"},       Entry{"ro-RO", "ron"},       Entry{"tr-TR", "tur"},
    Entry{"el-GR", "ell"},       Entry{"ru-RU", "rus"},       Entry{"uk-UA", "ukr"},
    Entry{"bg-BG", "bul"},       Entry{"hr-HR", "hrv"},       Entry{"sl-SI", "slv"},
    Entry{"et-EE", "est"},       Entry{"lv-LV", "lav"},       Entry{"lt-LT", "lit"},
    Entry{"ar-SA", "ara"},       Entry{"he-IL", "heb"},       Entry{"hi-IN", "hin"},
    Entry{"th-TH", "tha"},       Entry{"vi-VN", "vie"},       Entry{"id-ID", "ind"},
    Entry{"ms-MY", "msa"},       Entry{"ja-JP", "jpn"},       Entry{"ko-KR", "kor"},
    Entry{"zh-Hans", "chi_sim"}, Entry{"zh-Hant", "chi_tra"},
};

QString languageOf(const QString& tag) {
  return tag.section(u'-', 0, 0).toLower();
}

}  // namespace

std::optional<QString> nameForTag(const QString& tag) {
  const QString normal = QString(tag).replace(u'_', u'-');
  // Script-specific data first ("zh-Hant-TW" is Traditional), then the language alone.
  for (const Entry& e : kTable) {
    const QString known = QString::fromLatin1(e.tag);
    if (known.count(u'-') == 1 && known.section(u'-', 1).size() == 4 &&
        normal.startsWith(known, Qt::CaseInsensitive))
      return QString::fromLatin1(e.name);
  }
  if (languageOf(normal) == u"zh") return QStringLiteral("chi_sim");
  for (const Entry& e : kTable) {
    if (languageOf(QString::fromLatin1(e.tag)) == languageOf(normal))
      return QString::fromLatin1(e.name);
  }
  return std::nullopt;
}

std::optional<QString> tagForName(const QString& name) {
  for (const Entry& e : kTable) {
    if (name == QLatin1String(e.name)) return QString::fromLatin1(e.tag);
  }
  return std::nullopt;
}

std::optional<QString> choose(const std::optional<QString>& tag, const QStringList& installed) {
  if (tag) {
    if (auto name = nameForTag(*tag); name && installed.contains(*name)) return name;
  }
  if (installed.contains(QStringLiteral("eng"))) return QStringLiteral("eng");
  for (const QString& name : installed) {
    if (tagForName(name)) return name;
  }
  return std::nullopt;
}

QStringList installedIn(const QString& folder) {
  QStringList names;
  const QStringList files =
      QDir(folder).entryList({QStringLiteral("*.traineddata")}, QDir::Files, QDir::Name);
  for (const QString& file : files) names << file.chopped(int(sizeof(".traineddata") - 1));
  return names;
}

}  // namespace orvixel::tessdata
