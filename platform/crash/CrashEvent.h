#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvixel {

// A message of an event: its text as sent, and the parts it was made from (kept only while the
// event is on this machine; a message made anew from a text has none).
struct CrashMessage {
  QString formatted;
  QStringList parameters;

  static CrashMessage fromFormatted(QString text) { return CrashMessage{std::move(text), {}}; }
};

struct CrashException {
  QString type;        // "SIGSEGV", or the error's kind
  QString value;       // what happened, for people
  QStringList frames;  // innermost first: "module(function+offset) [address]", module names only
};

struct CrashBreadcrumb {
  QDateTime time;
  QString category;
  std::optional<QString> message;
};

// One crash or reported error as it is stored and sent. It holds no user, host or environment
// data: only what the program itself produced.
struct CrashEvent {
  QString id;  // 32 lower-case hex digits
  QDateTime time;
  QString level;  // "fatal" for crashes, "error" for reported errors
  QString environment;
  QString release;
  std::optional<CrashMessage> message;
  std::vector<CrashException> exceptions;
  std::vector<CrashBreadcrumb> breadcrumbs;

  static CrashEvent make(const QString& level);
  QJsonObject toJson() const;
};

}  // namespace orvixel
