#pragma once

#include "platform/crash/CrashEvent.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace orvixel {

struct CrashReporterOptions {
  QUrl endpoint;  // events are POSTed here as JSON
  QString environment;
  QString release;
  bool sendDefaultPersonalData = false;  // events never carry user, host or environment data
  // Runs on every event before it is sent (on the thread that sends it); may change it.
  std::function<void(CrashEvent&)> beforeSend;
  // Where crashes wait for the next start; default `$XDG_CACHE_HOME/Orvixel/Crashes`.
  QString storeDir;
  bool allowLoopbackHttp = false;  // tests only: plain http to 127.0.0.1 / localhost
};

// The crash and error reporter. While running, a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT) writes a pending event (the signal, the stack and the recent log lines) with
// async-signal-safe calls only, then the process dies as it would have; the next start sends
// it. Reported errors are sent at once. Events go over https only. Main thread, except that
// breadcrumbs may be added from any thread.
class CrashReporter {
 public:
  static bool isRunning();
  // Starts with the options that `configure` fills in; sends the events a crash left. No effect
  // while running, or when the endpoint is missing or not https.
  static void start(const std::function<void(CrashReporterOptions&)>& configure);
  // Takes the signal handlers down and stops sending; pending crash files stay for a later start.
  static void close();

  // Sends an error report now.
  static void captureMessage(const QString& message);
  // Adds a line to the ring of recent lines that goes with the next event.
  static void addBreadcrumb(const QString& category, const QString& message);

  // The pending crash files in the store, oldest first; reading one gives its event.
  static QStringList pendingFiles();
  static std::optional<CrashEvent> readPendingFile(const QString& path);
  // The number of sends still in flight (tests wait for 0).
  static int sendsInFlight();
};

}  // namespace orvixel
