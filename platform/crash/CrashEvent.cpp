/*
 * Builds crash events and turns them into the JSON that is posted. make() fills only the id, time
 * and level; the caller adds the rest before toJson() reads it. Times are written in UTC with
 * milliseconds.
 */
#include "platform/crash/CrashEvent.h"

#include <QJsonArray>
#include <QUuid>

namespace orvixel {

CrashEvent CrashEvent::make(const QString& level) {
  CrashEvent event;
  event.id = QUuid::createUuid().toString(QUuid::Id128);
  event.time = QDateTime::currentDateTimeUtc();
  event.level = level;
  return event;
}

QJsonObject CrashEvent::toJson() const {
  QJsonObject out{{QStringLiteral("id"), id},
                  {QStringLiteral("time"), time.toUTC().toString(Qt::ISODateWithMs)},
                  {QStringLiteral("level"), level},
                  {QStringLiteral("environment"), environment},
                  {QStringLiteral("release"), release}};
  // The key is left out when there is no message, and the message's parameters stay out of the
  // JSON: only its formatted text goes in.
  if (message) out.insert(QStringLiteral("message"), message->formatted);
  QJsonArray exceptionList;
  for (const auto& exception : exceptions)
    exceptionList.append(
        QJsonObject{{QStringLiteral("type"), exception.type},
                    {QStringLiteral("value"), exception.value},
                    {QStringLiteral("frames"), QJsonArray::fromStringList(exception.frames)}});
  // Inserted even when empty, so a reader can count on the array being there; the breadcrumbs
  // below work the same way.
  out.insert(QStringLiteral("exceptions"), exceptionList);
  QJsonArray crumbs;
  for (const auto& crumb : breadcrumbs) {
    QJsonObject entry{{QStringLiteral("time"), crumb.time.toUTC().toString(Qt::ISODateWithMs)},
                      {QStringLiteral("category"), crumb.category}};
    if (crumb.message) entry.insert(QStringLiteral("message"), *crumb.message);
    crumbs.append(entry);
  }
  out.insert(QStringLiteral("breadcrumbs"), crumbs);
  return out;
}

}  // namespace orvixel
