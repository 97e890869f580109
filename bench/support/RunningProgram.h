#pragma once

// A program under measurement started the way a desktop starts it: its own private XDG folders,
// a tray host to register with, and figures read from /proc. Needs the test desktop's session
// bus (run inside scripts/test-env).

#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>

namespace orvixel::bench {

struct Program {
  const char* binary;
  const char* busName;
  const char* objectPath;
};

// The program built beside the benchmark (`builtBinary`), or the one ORVIXEL_BIN names (for
// example main's build, to compare two builds the same way).
Program orvixelProgram(const char* builtBinary);

// Polls `condition` while serving this thread's events; false when `ms` passed first.
bool waitFor(const std::function<bool()>& condition, int ms = 10000);

// One started program; ended by its own process id when it goes. `defaults` are written to its
// defaults.json before it starts.
class Running {
 public:
  explicit Running(const Program& program, const QJsonObject& defaults = {});
  ~Running();
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  double secondsSinceStart() const { return clock_.nsecsElapsed() / 1e9; }
  bool owned() const;
  bool trayShown() const;
  void sendOpen(const QString& url);
  bool stderrContains(const QString& text);
  qint64 pid() const { return process_.processId(); }
  // The program's value of an XDG variable (for example XDG_DATA_HOME).
  QString xdg(const char* variable) const { return home_.filePath(variable); }

 private:
  Program program_;
  QTemporaryDir home_;
  QProcess process_;
  QElapsedTimer clock_;
  QString output_;
};

// CPU seconds (user + system) of a process.
double cpuSeconds(qint64 pid);
// Resident bytes of a process (VmRSS).
double residentBytes(qint64 pid);

// The benchmark program's main after its application object is made: runs the registered
// benchmarks, or says how to run them when there is no test desktop's session bus.
int runOnTestDesktop(int argc, char** argv);

}  // namespace orvixel::bench
