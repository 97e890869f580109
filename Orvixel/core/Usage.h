#pragma once

#include "platform/http/HttpSession.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace orvixel {

// The counted features; the order is the fixed index of each.
enum class UsageEvent {
  captureArea,
  captureWindow,
  captureFullscreen,
  capturePrevious,
  captureScrolling,
  captureText,
  selfTimer,
  recording,
  upload,
  editorOpen,
  inlineAnnotate,
};

// The text stored and sent for an event ("capture_area", …).
QString wireName(UsageEvent event);

// Feature counts per local calendar day, kept in the user defaults and sent for completed days
// to the statistics endpoint. Only counts, a random install identifier and the application and
// system versions leave the machine. Main thread.
namespace Usage {

inline constexpr const char* countsKey = "usage.counts";        // day -> event -> count
inline constexpr const char* installIdKey = "usage.installId";  // lower-case UUID

// Day key -> wire name -> count.
using Counts = QMap<QString, QMap<QString, qint64>>;

// Counts one use of a feature under today's key while `usageStats` is on. The count reaches the
// defaults (and their file) once no count has come for a few seconds, or at quit; `readCounts`
// sees it at once.
void record(UsageEvent event);
// Sends the counts of completed days, if any, in a task of its own; returns at once.
void flush();
// The same, for callers that wait for the exchange to end (tests, the settings switch).
QCoro::Task<> flushNow();

// One prepared upload: the request (with its body) and the days it carries.
struct Upload {
  http::Request request;
  QSet<QString> days;
};

// What a flush at `now` would send: nothing when the setting is off or no completed day has
// counts. Makes (and stores) the install identifier when something is to be sent. None also when
// the body cannot be encoded: then nothing is sent and the counts stay.
std::optional<Upload> prepareUpload(const QDateTime& now);
// Removes the sent days that are still stored, after the server accepted (202) or refused (400)
// them; counts recorded since are kept.
void removeDays(const QSet<QString>& days);

// The user's local calendar day as "yyyy-MM-dd", Gregorian with ASCII digits whatever the locale.
QString dayKey(const QDateTime& when);
// The stored counts; a value of another shape reads as empty.
Counts readCounts();
// "major.minor", with ".patch" only when the patch is not 0.
QString osVersionText(int major, int minor, int patch);
// The running system's version in that form.
QString osVersion();

// Replaces the clock (tests); an empty function restores the system clock.
void setClockForTesting(std::function<QDateTime()> now);

}  // namespace Usage
}  // namespace orvixel
