#include "Orvixel/core/Usage.h"

#include "Orvixel/core/Prefs.h"
#include "platform/defaults/Defaults.h"
#include "platform/info/Info.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSysInfo>
#include <QUuid>
#include <QVersionNumber>

namespace orvixel {
namespace {

constexpr const char* kWireNames[] = {
    "capture_area",     "capture_window",    "capture_fullscreen",
    "capture_previous", "capture_scrolling", "capture_text",
    "self_timer",       "recording",         "upload",
    "editor_open",      "inline_annotate",
};
// A reply is resumed from inside its own `finished` signal: it is deleted on the next turn of
// the event loop, never during that emission.
struct DeleteLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, DeleteLater>;

constexpr int kMaxDays = 31;
constexpr int kTimeoutMs = 60'000;

std::function<QDateTime()>& clockOverride() {
  static std::function<QDateTime()> now;
  return now;
}

QDateTime now() {
  return clockOverride() ? clockOverride()() : QDateTime::currentDateTime();
}

QNetworkAccessManager& network() {
  static QNetworkAccessManager* manager = new QNetworkAccessManager();
  return *manager;
}

bool enabled() {
  return defaults().boolValue(QString::fromLatin1(key::usageStats));
}

void writeCounts(const Usage::Counts& counts) {
  QVariantMap out;
  for (auto day = counts.cbegin(); day != counts.cend(); ++day) {
    QVariantMap events;
    for (auto e = day->cbegin(); e != day->cend(); ++e) events.insert(e.key(), e.value());
    out.insert(day.key(), events);
  }
  defaults().setValue(QString::fromLatin1(Usage::countsKey), out);
}

bool isInteger(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return true;
    case QMetaType::Double: {
      const double d = value.toDouble();
      return d == static_cast<double>(static_cast<qint64>(d));
    }
    default:
      return false;
  }
}

QUrl statsUrl() {
  QUrl url = apiURL();
  QString path = url.path();
  if (!path.endsWith('/')) path += '/';
  url.setPath(path + QStringLiteral("v1/stats"));
  return url;
}

QString appVersion() {
  const auto version = info().value(QString::fromLatin1(InfoKey::version));
  return version && !version->isEmpty() ? *version : QStringLiteral("0");
}

}  // namespace

QString wireName(UsageEvent event) {
  return QString::fromLatin1(kWireNames[static_cast<int>(event)]);
}

namespace Usage {

QString dayKey(const QDateTime& when) {
  // The C locale formats with the Gregorian calendar and ASCII digits; the date is local.
  return QLocale::c().toString(when.toLocalTime().date(), QStringLiteral("yyyy-MM-dd"));
}

Counts readCounts() {
  const QVariant stored = defaults().value(QString::fromLatin1(countsKey));
  if (stored.typeId() != QMetaType::QVariantMap) return {};
  Counts counts;
  const QVariantMap days = stored.toMap();
  for (auto day = days.cbegin(); day != days.cend(); ++day) {
    if (day->typeId() != QMetaType::QVariantMap) return {};
    QMap<QString, qint64> events;
    const QVariantMap map = day->toMap();
    for (auto e = map.cbegin(); e != map.cend(); ++e) {
      if (!isInteger(*e)) return {};
      events.insert(e.key(), e->toLongLong());
    }
    counts.insert(day.key(), events);
  }
  return counts;
}

void record(UsageEvent event) {
  if (!enabled()) return;
  Counts counts = readCounts();
  counts[dayKey(now())][wireName(event)] += 1;
  writeCounts(counts);
}

QString osVersionText(int major, int minor, int patch) {
  QString text = QStringLiteral("%1.%2").arg(major).arg(minor);
  if (patch != 0) text += QStringLiteral(".%1").arg(patch);
  return text;
}

QString osVersion() {
  const QVersionNumber version = QVersionNumber::fromString(QSysInfo::productVersion());
  return osVersionText(version.majorVersion(), version.minorVersion(), version.microVersion());
}

std::optional<Upload> prepareUpload(const QDateTime& when) {
  if (!enabled()) return std::nullopt;
  const Counts counts = readCounts();
  const QString today = dayKey(when);
  QStringList days;  // QMap keeps its keys sorted, so these are oldest first
  for (auto day = counts.cbegin(); day != counts.cend(); ++day)
    if (day.key() < today && !day->isEmpty()) days << day.key();
  if (days.size() > kMaxDays) days = days.mid(days.size() - kMaxDays);
  if (days.isEmpty()) return std::nullopt;

  QString installId = defaults().stringValue(QString::fromLatin1(installIdKey));
  if (installId.isEmpty()) {
    installId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    defaults().setValue(QString::fromLatin1(installIdKey), installId);
  }

  Upload upload;
  QJsonArray sent;
  for (const QString& day : days) {
    QJsonObject events;
    for (auto e = counts[day].cbegin(); e != counts[day].cend(); ++e)
      events.insert(e.key(), e.value());
    sent.append(QJsonObject{{QStringLiteral("day"), day}, {QStringLiteral("counts"), events}});
    upload.days.insert(day);
  }
  const QJsonObject body{{QStringLiteral("installId"), installId},
                         {QStringLiteral("appVersion"), appVersion()},
                         {QStringLiteral("osVersion"), osVersion()},
                         {QStringLiteral("days"), sent}};
  upload.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
  // An unencodable body is never sent: an empty request would be refused with 400, and that
  // answer would delete days the server never saw.
  if (upload.body.isEmpty()) return std::nullopt;

  upload.request = QNetworkRequest(statsUrl());
  upload.request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  upload.request.setTransferTimeout(kTimeoutMs);
  return upload;
}

void removeDays(const QSet<QString>& days) {
  Counts counts = readCounts();
  bool changed = false;
  for (const QString& day : days) changed |= counts.remove(day) > 0;
  if (changed) writeCounts(counts);
}

QCoro::Task<> flushNow() {
  auto upload = prepareUpload(now());
  if (!upload) co_return;
  ReplyPtr reply(network().post(upload->request, upload->body));
  if (!reply->isFinished()) co_await qCoro(reply.get(), &QNetworkReply::finished);
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status == 202 || status == 400) removeDays(upload->days);
}

void flush() {
  flushNow();
}

void setClockForTesting(std::function<QDateTime()> clock) {
  clockOverride() = std::move(clock);
}

}  // namespace Usage
}  // namespace orvixel
