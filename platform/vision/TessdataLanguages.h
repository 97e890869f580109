#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace orvixel {

// Language tags ("en-US", "de", "zh-Hans") against the names of Tesseract's traineddata files
// ("eng", "deu", "chi_sim").
namespace tessdata {

// The traineddata name for a tag, by its language (and script where that picks the data); absent
// for a language we have no name for.
std::optional<QString> nameForTag(const QString& tag);

// The tag that the settings offer for an installed traineddata name; absent for data that is no
// language (orientation detection) or that we do not know.
std::optional<QString> tagForName(const QString& name);

// The data to load for a request: the tag's data when installed, else English when installed,
// else the first installed language; absent when nothing is installed.
std::optional<QString> choose(const std::optional<QString>& tag, const QStringList& installed);

// The traineddata names in `folder` (without the extension), sorted.
QStringList installedIn(const QString& folder);

}  // namespace tessdata
}  // namespace orvixel
