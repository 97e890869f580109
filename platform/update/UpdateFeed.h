#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

#include <optional>
#include <vector>

namespace orvixel {

// One published version in the update feed.
struct UpdateItem {
  QString title;
  QVersionNumber version;
  QString displayVersion;  // as shown to people ("1.4.2")
  QUrl url;                // the signed archive of the application folder
  qint64 length = 0;       // its size in bytes
  QByteArray signature;    // Ed25519 signature of the archive's bytes (64 bytes)
};

// The feed: an RSS 2.0 document whose items each carry
//   <orvixel:version>1.4.2</orvixel:version>
//   <enclosure url="https://…/Orvixel-1.4.2.tar.gz" length="123" type="application/gzip"
//              orvixel:signature="<base64>"/>
// in the namespace `kUpdateFeedNamespace`. Items missing a field or with an unreadable one are
// skipped; a document that is not RSS yields none and an error text.
inline constexpr const char* kUpdateFeedNamespace = "https://orvixel.app/xml/update";

struct ParsedFeed {
  std::vector<UpdateItem> items;
  QString error;  // empty when the document was read
};

ParsedFeed parseUpdateFeed(const QByteArray& document);

// The newest item whose version is above `current`, or none.
std::optional<UpdateItem> newestUpdate(const std::vector<UpdateItem>& items,
                                       const QVersionNumber& current);

}  // namespace orvixel
