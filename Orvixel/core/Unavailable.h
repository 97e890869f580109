/*
 * Declares one do-nothing implementation for each subsystem interface the shell needs, so the
 * shell can be wired completely and call any of them through its base class. None of them holds
 * state of its own, apart from the capture controller, which contains the Quick Access placeholder
 * it hands out.
 */
#pragma once

#include "Orvixel/core/Subsystems.h"

namespace orvixel {
// A forward declaration is enough here, since Logger is only passed by reference.
class Logger;
}

namespace orvixel::shell {

// Logs "not available in this build: <what>" to `log`.
void logUnavailable(const Logger& log, const char* what);

// The stand-ins the shell wires until a subsystem's real class is connected: each only logs that
// its feature is not available in this build, so nothing the user sees pretends to work. Queries
// answer "nothing" (no uploads, no token, idle).

class UnavailableCaptureEngine : public CaptureEngine {
 public:
  void start() override;
};

class UnavailableLibrary : public Library {
 public:
  int purgeExpired(int days, const QDateTime& now) override;
};

class UnavailableQuickAccess : public QuickAccessController {
 public:
  void toggleVisibility() override;
  void dismissAll() override;
  // Silent, as there are no cards to move.
  void settleOnChosenScreen() override {}
};

class UnavailableCaptureController : public CaptureController {
 public:
  void withScreenPermission(CaptureOperation operation) override;
  QCoro::Task<> captureArea(CaptureAction action, StartInstant start) override;
  QCoro::Task<> captureWindow(StartInstant start) override;
  QCoro::Task<> captureFullscreen(StartInstant start) override;
  QCoro::Task<> captureText(bool oneLine, StartInstant start) override;
  QCoro::Task<> selfTimer(StartInstant start) override;
  QCoro::Task<> captureScrolling(StartInstant start) override;
  void capturePreviousArea() override;
  void restoreLast() override;
  void annotateLast() override;
  void annotateFile() override;
  void annotateClipboard() override;
  void saveAllCards() override;
  void resumePendingUploads() override;
  std::vector<RecentUpload> recentUploads(int limit) override;
  QString linkToCopy(const QString& shareUrl) const override;
  // The reference points into this controller, so it must not be used after the controller is
  // destroyed.
  QuickAccessController& quick() override { return quick_; }

 private:
  UnavailableQuickAccess quick_;
};

class UnavailableRecordingController : public RecordingController {
 public:
  using RecordingController::RecordingController;
  // Constant, so recordScreen leaves the state idle and the elapsed time at 0, and code that
  // checks the state never sees a recording begin.
  State state() const override { return State::idle; }
  double elapsed() const override { return 0; }
  void recordScreen() override;
  void togglePause() override;
  void restartRecording() override;
  void stopRecording(bool save) override;
  QCoro::Task<> runSelfTest(double seconds) override;
};

class UnavailableDesktopCover : public DesktopCover {
 public:
  void showDesktopCover(bool force) override;
  // Silent because showDesktopCover never puts up a cover that would need hiding.
  void hideDesktopCover() override {}
};

class UnavailableTokenStore : public TokenStore {
 public:
  // Reads the same as a store in which no token was saved, so callers need no special case.
  std::optional<QString> read() const override { return std::nullopt; }
};

class UnavailableAccount : public Account {
 public:
  QCoro::Task<> refreshAccount() override;
};

class UnavailableNotifier : public Notifier {
 public:
  void becomeDelegate() override;
};

class UnavailableNotificationPoller : public NotificationPoller {
 public:
  void start() override;
};

class UnavailableTextRecognition : public TextRecognition {
 public:
  // Empty and unlogged: a warm-up has no result that a caller could miss.
  void warmUpOCR() override {}
};

}  // namespace orvixel::shell
