#include "Orvixel/core/Usage.h"

#include "Orvixel/core/Prefs.h"
#include "platform/defaults/Defaults.h"
#include "platform/http/HttpSession.h"
#include "platform/info/Info.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>
#include <QVersionNumber>

#include <utility>

namespace orvixel {
namespace {

constexpr const char* kWireNames[] = {
    "capture_area",     "capture_window",    "capture_fullscreen",
    "capture_previous", "capture_scrolling", "capture_text",
    "self_timer",       "recording",         "upload",
    "editor_open",      "inline_annotate",
};
constexpr int kMaxDays = 31;
constexpr int kTimeoutMs = 60'000;

std::function<QDateTime()>& clockOverride() {
  static std::function<QDateTime()> now;
  return now;
}

QDateTime now() {
  return clockOverride() ? clockOverride()() : QDateTime::currentDateTime();
}

// The uploads' session, on the main thread; it lives as long as the process. Each upload goes
// out once: a second copy would count its days twice.
http::HttpSession& network() {
  static http::HttpSession* session = new http::HttpSession();
  return *session;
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

namespace {

Counts storedCounts() {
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

// Counts recorded but not yet in the defaults. Writing the defaults syncs their file to disk,
// which takes milliseconds (on a busy disk far more); the counts follow once no command has
// started for a while, so neither a command's window nor the next command waits for the disk.
struct PendingCounts {
  const Defaults* store = nullptr;  // the store they belong to
  Counts counts;
};
constexpr int kPendingWriteMs = 3000;

PendingCounts& pending() {
  static PendingCounts p;
  return p;
}

void writePending() {
  PendingCounts& p = pending();
  if (p.counts.isEmpty()) return;
  const Counts added = std::exchange(p.counts, {});
  // A replaced store (tests) took its counts with it.
  if (p.store != &defaults()) return;
  Counts counts = storedCounts();
  for (auto day = added.cbegin(); day != added.cend(); ++day)
    for (auto e = day->cbegin(); e != day->cend(); ++e) counts[day.key()][e.key()] += e.value();
  writeCounts(counts);
}

void schedulePendingWrite() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return writePending();
  // Belongs to the application, and goes with it.
  static QPointer<QTimer> quiet;
  if (!quiet) {
    quiet = new QTimer(app);
    quiet->setSingleShot(true);
    quiet->setInterval(kPendingWriteMs);
    QObject::connect(quiet, &QTimer::timeout, app, &writePending);
    QObject::connect(app, &QCoreApplication::aboutToQuit, quiet, &writePending);
  }
  quiet->start();
}

}  // namespace

Counts readCounts() {
  writePending();
  return storedCounts();
}

void record(UsageEvent event) {
  if (!enabled()) return;
  PendingCounts& p = pending();
  if (p.store != &defaults()) {
    p.counts.clear();
    p.store = &defaults();
  }
  p.counts[dayKey(now())][wireName(event)] += 1;
  schedulePendingWrite();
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
  const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
  // An unencodable body is never sent: an empty request would be refused with 400, and that
  // answer would delete days the server never saw.
  if (bytes.isEmpty()) return std::nullopt;

  upload.request = http::Request(statsUrl(), "POST");
  upload.request.headers = {{"Content-Type", "application/json"}};
  upload.request.body = bytes;
  upload.request.timeoutMs = kTimeoutMs;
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
  int status = 0;
  try {
    status = (co_await network().send(upload->request)).status;
  } catch (const http::TransferError&) {
    co_return;  // no answer: the days stay for the next flush
  }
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
