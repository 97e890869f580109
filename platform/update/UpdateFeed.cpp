/*
 * Turns the feed's XML into update items and picks the one to offer. parseUpdateFeed() walks the
 * channels and hands each item element to readItem(), which yields nothing for an incomplete
 * entry; newestUpdate() then compares versions.
 */
#include "platform/update/UpdateFeed.h"

#include <QXmlStreamReader>

namespace orvixel {
namespace {

std::optional<UpdateItem> readItem(QXmlStreamReader& xml) {
  const QString ns = QString::fromLatin1(kUpdateFeedNamespace);
  UpdateItem item;
  QString versionText;
  QString urlText;
  QString lengthText;
  QString signatureText;
  // Each branch must consume its whole element, so that the next call finds a sibling and the loop
  // ends at the item's end tag.
  while (xml.readNextStartElement()) {
    if (xml.name() == QLatin1String("title") && xml.namespaceUri().isEmpty()) {
      item.title = xml.readElementText();
    } else if (xml.name() == QLatin1String("version") && xml.namespaceUri() == ns) {
      versionText = xml.readElementText().trimmed();
    } else if (xml.name() == QLatin1String("enclosure") && xml.namespaceUri().isEmpty()) {
      const auto attributes = xml.attributes();
      urlText = attributes.value(QLatin1String("url")).toString();
      lengthText = attributes.value(QLatin1String("length")).toString();
      signatureText = attributes.value(ns, QLatin1String("signature")).toString();
      xml.skipCurrentElement();
    } else {
      xml.skipCurrentElement();
    }
  }
  // Parsing stops at the first part that is not numeric: "1.4.2-beta" compares as 1.4.2, while
  // displayVersion keeps the full text.
  item.version = QVersionNumber::fromString(versionText);
  item.displayVersion = versionText;
  item.url = QUrl(urlText, QUrl::StrictMode);
  bool lengthOk = false;
  item.length = lengthText.toLongLong(&lengthOk);
  item.signature = QByteArray::fromBase64(signatureText.toLatin1());
  // A relative address has no host and is refused here; the scheme is checked when the download
  // starts.
  if (item.version.isNull() || !item.url.isValid() || item.url.host().isEmpty() || !lengthOk ||
      item.length <= 0 || item.signature.size() != 64)
    return std::nullopt;
  return item;
}

}  // namespace

ParsedFeed parseUpdateFeed(const QByteArray& document) {
  ParsedFeed feed;
  QXmlStreamReader xml(document);
  if (!xml.readNextStartElement() || xml.name() != QLatin1String("rss")) {
    feed.error = QStringLiteral("the update feed is not an RSS document");
    return feed;
  }
  while (xml.readNextStartElement()) {
    if (xml.name() != QLatin1String("channel")) {
      xml.skipCurrentElement();
      continue;
    }
    while (xml.readNextStartElement()) {
      if (xml.name() == QLatin1String("item")) {
        if (auto item = readItem(xml)) feed.items.push_back(std::move(*item));
      } else {
        xml.skipCurrentElement();
      }
    }
  }
  // A syntax error ends all loops above early. Items read before it are dropped, so a truncated
  // feed offers nothing.
  if (xml.hasError()) {
    feed.items.clear();
    feed.error = QStringLiteral("the update feed cannot be read: ") + xml.errorString();
  }
  return feed;
}

std::optional<UpdateItem> newestUpdate(const std::vector<UpdateItem>& items,
                                       const QVersionNumber& current) {
  std::optional<UpdateItem> best;
  // normalized() drops trailing zeros, so 1.4.0 is not newer than 1.4. Among equal versions the
  // first in the feed wins.
  for (const auto& item : items)
    if (item.version.normalized() > current.normalized() &&
        (!best || item.version.normalized() > best->version.normalized()))
      best = item;
  return best;
}

}  // namespace orvixel
