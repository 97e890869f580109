/*
 * Posts desktop notifications for copied links and feed items, and opens the web address of one
 * that is clicked. Feed items get a notice each, until five or more others would stand beside the
 * one shown; then a single notice sums them up. Clicks are handled only after becomeDelegate(),
 * and open() lets only http and https addresses pass.
 */
#include "Orvixel/cloud/CloudNotifier.h"

#include "Orvixel/core/Prefs.h"
#include "platform/defaults/Defaults.h"
#include "platform/notify/DesktopNotifications.h"

#include <QUuid>

namespace orvixel {

namespace S = api::Components::Schemas;

namespace {

DesktopNotifications::Notice feedNotice(const S::NotificationItem& item, qint64 others,
                                        bool alone) {
  const QString actor = item.actorName.value_or(QStringLiteral("Someone"));
  const QString subject = item.title.value_or(QStringLiteral("your link"));
  DesktopNotifications::Notice notice;
  switch (item.kind) {
    case S::NotificationItem::KindPayload::comment:
      notice.title = actor + QStringLiteral(" commented");
      notice.body = QStringLiteral("on ") + subject;
      break;
    case S::NotificationItem::KindPayload::reply:
      notice.title = actor + QStringLiteral(" replied to your comment");
      notice.body = QStringLiteral("on ") + subject;
      break;
    case S::NotificationItem::KindPayload::videoView:
      notice.title = QStringLiteral("Your video was viewed for the first time");
      notice.body = subject;
      break;
    case S::NotificationItem::KindPayload::imageView:
      notice.title = QStringLiteral("Your image was viewed for the first time");
      notice.body = subject;
      break;
  }
  // Only a notice posted alone mentions the rest; in a series each item speaks for itself.
  if (alone && others > 0) notice.body += QStringLiteral(" \u00b7 and %1 more").arg(others);
  notice.url = item.url;
  // The same item gets the same key each time, unlike a copied link, whose key is a new UUID.
  notice.key = QStringLiteral("feed-%1").arg(item.id);
  return notice;
}

}  // namespace

CloudNotifier::CloudNotifier(Opener open) : open_(std::move(open)) {}

void CloudNotifier::becomeDelegate() {
  // A second connection would open each clicked link twice.
  if (delegate_) return;
  delegate_ = true;
  QObject::connect(&desktopNotifications(), &DesktopNotifications::clicked,
                   [this](const QString& url) { open(url); });
}

void CloudNotifier::open(const QString& url) const {
  const QUrl parsed(url, QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    return;
  if (open_) open_(parsed);
}

void CloudNotifier::notifyLinkCopied(const QString& link) {
  if (!defaults().boolValue(key::notifyAfterUpload)) return;
  if (!desktopNotifications().available()) return;
  desktopNotifications().post({QStringLiteral("Link has been copied"), link, link,
                               QUuid::createUuid().toString(QUuid::WithoutBraces)});
}

void CloudNotifier::postFeedNotifications(const std::vector<S::NotificationItem>& items,
                                          qint64 more) {
  if (items.empty()) return;
  // Counts all items but the one shown: 3 items with more = 4 make 3 + 4 - 1 = 6, so one notice
  // ends in "and 6 more"; 3 items with more = 0 make 2, so three notices are posted.
  const qint64 others = qint64(items.size()) + more - 1;
  if (!desktopNotifications().available()) return;
  if (others >= 5) {
    desktopNotifications().post(feedNotice(items.back(), others, true));
    return;
  }
  for (const auto& item : items)
    desktopNotifications().post(feedNotice(item, others, items.size() == 1));
}

}  // namespace orvixel
