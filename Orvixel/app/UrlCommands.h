#pragma once

#include "Orvixel/core/Subsystems.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orvixel {

// Commands that other programs send as `orvixel://<command>` URLs: on the first instance's
// command line, or forwarded by a later start over the user's own session bus. They act only
// while the user allows it (`urlSchemeAPI`); only the host names a command, path, query and
// fragment are never looked at. Main thread.

// The nine command names, in the order the settings list them.
const QStringList& urlCommandNames();

// What the commands act on; obtained only once a command is allowed to run.
struct UrlCommandTargets {
  shell::CaptureController& capture;
  shell::RecordingController& recording;
  std::function<void()> openSettingsWindow;
};
using UrlCommandTargetsProvider = std::function<UrlCommandTargets()>;

// The host of an `orvixel` URL as written (percent escapes kept, letter case kept, control
// characters percent-encoded), the empty text when it has none; nothing when the URL is of
// another scheme or has none (the scheme is compared exactly).
std::optional<QString> orvixelCommandHost(const QString& url);

// Runs the command of each `orvixel` URL in the order given; URLs of other schemes are skipped
// silently.
void openURLs(const QStringList& urls, const UrlCommandTargetsProvider& targets);

// Runs one command, or leaves a log line when the URL API is off or the host names no command.
void handleURLCommand(const QString& host, const UrlCommandTargetsProvider& targets);

}  // namespace orvixel
