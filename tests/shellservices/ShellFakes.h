/*
 * Replaces the capture, recording, quick-access and desktop-cover controllers with fakes that
 * write commands as text into one shared CallLog, so a test can compare the exact calls and their
 * order. The fakes keep the log by reference, so it must be created before them and outlive them.
 * Public members such as granted, current and recent decide what a fake answers, and the recording
 * fake's setters also emit the change signals.
 */
#pragma once

#include "Orvixel/core/Unavailable.h"

#include <QStringList>

#include <stdexcept>

namespace orvixel::test {

// Records every call as a line of text ("captureArea(upload)", "permission window", …).
struct CallLog {
  QStringList calls;
  void add(const QString& call) { calls << call; }
};

class FakeQuickAccess : public shell::QuickAccessController {
 public:
  explicit FakeQuickAccess(CallLog& log) : log_(log) {}
  void toggleVisibility() override { log_.add("toggleVisibility"); }
  void dismissAll() override { log_.add("dismissAll"); }
  // Leaves no line in the log, so a call here does not disturb the call lists that tests compare.
  void settleOnChosenScreen() override {}

 private:
  CallLog& log_;
};

// The gate runs the command at once while access is granted, else "opens the permission window".
class FakeCaptureController : public shell::UnavailableCaptureController {
 public:
  explicit FakeCaptureController(CallLog& log) : log_(log), quick_(log) {}

  bool granted = true;
  bool recentThrows = false;
  std::vector<shell::RecentUpload> recent;

  // Counted apart from the log, so a press of the area shortcut can leave prepared at 1 while the
  // log holds just "captureArea(standard)".
  int prepared = 0;
  void prepareSelection() override { ++prepared; }
  void withScreenPermission(shell::CaptureOperation operation) override {
    if (!granted) {
      log_.add("permission window");
      return;
    }
    // Runs inside this call, with the present moment as the start instant, so the operation's log
    // line is there when the caller gets control back.
    operation(std::chrono::steady_clock::now());
  }
  QCoro::Task<> captureArea(CaptureAction action, StartInstant) override {
    // Indexed by the numeric value of CaptureAction, so the order must match the enum: value 2 is
    // logged as "captureArea(upload)". A new action needs its name here.
    static const char* names[] = {"copy", "save", "upload", "annotate", "standard"};
    log_.add(QStringLiteral("captureArea(%1)").arg(names[static_cast<int>(action)]));
    co_return;
  }
  QCoro::Task<> captureWindow(StartInstant) override { return logged("captureWindow"); }
  QCoro::Task<> captureFullscreen(StartInstant) override { return logged("captureFullscreen"); }
  QCoro::Task<> captureText(bool oneLine, StartInstant) override {
    return logged(oneLine ? "captureText(oneLine)" : "captureText(lineBreaks)");
  }
  QCoro::Task<> selfTimer(StartInstant) override { return logged("selfTimer"); }
  QCoro::Task<> captureScrolling(StartInstant) override { return logged("captureScrolling"); }
  void capturePreviousArea() override { log_.add("capturePreviousArea"); }
  void restoreLast() override { log_.add("restoreLast"); }
  void annotateLast() override { log_.add("annotateLast"); }
  void annotateFile() override { log_.add("annotateFile"); }
  void annotateClipboard() override { log_.add("annotateClipboard"); }
  void saveAllCards() override { log_.add("saveAllCards"); }
  std::vector<shell::RecentUpload> recentUploads(int limit) override {
    log_.add(QStringLiteral("recentUploads(%1)").arg(limit));
    // Thrown after logging, so a test can see that the list was asked for even when reading it
    // fails.
    if (recentThrows) throw std::runtime_error("database is locked");
    return recent;
  }
  QString linkToCopy(const QString& shareUrl) const override { return shareUrl + "/raw"; }
  shell::QuickAccessController& quick() override { return quick_; }

 private:
  // Has no suspension point, so the line is logged before the caller holds the finished task.
  QCoro::Task<> logged(const char* call) {
    log_.add(QString::fromLatin1(call));
    co_return;
  }

  CallLog& log_;
  FakeQuickAccess quick_;
};

class FakeRecordingController : public shell::UnavailableRecordingController {
 public:
  explicit FakeRecordingController(CallLog& log) : log_(log) {}

  State current = State::idle;
  double seconds = 0;

  State state() const override { return current; }
  double elapsed() const override { return seconds; }
  // Stores the value before emitting, so a slot that reads state() sees the new one. Assigning
  // current directly changes the answer without a signal.
  void setState(State next) {
    current = next;
    emit stateChanged(next);
  }
  void setElapsed(double next) {
    seconds = next;
    emit elapsedChanged(next);
  }
  void recordScreen() override { log_.add("recordScreen"); }
  void togglePause() override { log_.add("togglePause"); }
  void restartRecording() override { log_.add("restartRecording"); }
  void stopRecording(bool save) override { log_.add(save ? "stop(save)" : "stop(discard)"); }

 private:
  CallLog& log_;
};

// Nested like the real cover: shown while the count is above zero.
class FakeDesktopCover : public shell::DesktopCover {
 public:
  explicit FakeDesktopCover(CallLog& log) : log_(log) {}
  int count = 0;
  bool shown() const { return count > 0; }
  void showDesktopCover(bool force) override {
    ++count;
    log_.add(force ? "showCover(force)" : "showCover");
  }
  void hideDesktopCover() override {
    // Stops at zero, so a surplus hide does not swallow the next show; the call is logged either
    // way.
    if (count > 0) --count;
    log_.add("hideCover");
  }

 private:
  CallLog& log_;
};

}  // namespace orvixel::test
