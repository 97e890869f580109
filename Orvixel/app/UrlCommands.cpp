#include "Orvixel/app/UrlCommands.h"

#include "Orvixel/app/CaptureCommand.h"
#include "Orvixel/core/Prefs.h"
#include "platform/defaults/Defaults.h"
#include "platform/log/Loggers.h"

#include <QHash>
#include <QRegularExpression>

namespace orvixel {
namespace {

using State = shell::RecordingController::State;

// Keeps the host on one line when it is logged: a line feed becomes the three characters %0A.
QString encodeControls(const QString& text) {
  QString out;
  for (QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f)
      out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
    else
      out += c;
  }
  return out;
}

}  // namespace

// Dispatch doesn't read this list. A name runs only if handleURLCommand also has it, in its table
// or as a branch of its own.
const QStringList& urlCommandNames() {
  static const QStringList names = {"capture-area",          "capture-window", "capture-fullscreen",
                                    "capture-previous-area", "capture-text",   "self-timer",
                                    "scrolling-capture",     "record-screen",  "open-settings"};
  return names;
}

std::optional<QString> orvixelCommandHost(const QString& url) {
  const qsizetype colon = url.indexOf(':');
  if (colon <= 0 || url.left(colon) != QLatin1String("orvixel")) return std::nullopt;
  const QString rest = url.mid(colon + 1);
  if (!rest.startsWith(QLatin1String("//"))) return QString();
  QString authority = rest.mid(2);
  const qsizetype end = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
  if (end >= 0) authority.truncate(end);
  const qsizetype at = authority.lastIndexOf('@');
  if (at >= 0) authority.remove(0, at + 1);
  const qsizetype port = authority.lastIndexOf(':');
  // A bracketed IPv6 literal contains colons of its own, so it is left whole.
  if (port >= 0 && !authority.startsWith('[')) authority.truncate(port);
  return encodeControls(authority);
}

void openURLs(const QStringList& urls, const UrlCommandTargetsProvider& targets) {
  for (const QString& url : urls)
    if (const std::optional<QString> host = orvixelCommandHost(url))
      handleURLCommand(*host, targets);
}

void handleURLCommand(const QString& host, const UrlCommandTargetsProvider& targets) {
  // Tested before targets() is called, so a refused command never obtains the controllers. It is
  // read again for each URL.
  if (!defaults().boolValue(key::urlSchemeAPI)) {
    captureLog().info(QStringLiteral("orvixel://%1 ignored: the URL scheme API is off").arg(host));
    return;
  }
  const UrlCommandTargets t = targets();
  shell::CaptureController& capture = t.capture;
  // The commands that go through the permission gate.
  static const QHash<QString, CaptureCommand> gatedCommands = {
      {QStringLiteral("capture-area"), CaptureCommand::area},
      {QStringLiteral("capture-window"), CaptureCommand::window},
      {QStringLiteral("capture-fullscreen"), CaptureCommand::fullscreen},
      {QStringLiteral("capture-text"), CaptureCommand::text},
      {QStringLiteral("self-timer"), CaptureCommand::selfTimer},
      {QStringLiteral("scrolling-capture"), CaptureCommand::scrolling},
  };
  if (const auto gated = gatedCommands.constFind(host); gated != gatedCommands.constEnd()) {
    startCaptureCommand(capture, *gated);
  } else if (host == QLatin1String("capture-previous-area")) {
    capture.capturePreviousArea();
  } else if (host == QLatin1String("record-screen")) {
    // Unlike the recording shortcut, this command never stops a recording; in the other states it
    // is ignored without a log line.
    const State state = t.recording.state();
    if (state == State::idle || state == State::choosing) t.recording.recordScreen();
  } else if (host == QLatin1String("open-settings")) {
    if (t.openSettingsWindow) t.openSettingsWindow();
  } else {
    captureLog().info(QStringLiteral("orvixel://%1: unknown command").arg(host));
  }
}

}  // namespace orvixel
