#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace orvixel {

// What follows a stored screenshot; the values are stored and compared as these numbers.
enum class CaptureAction { copy = 0, save = 1, upload = 2, annotate = 3, standard = 4 };

// The monotonic instant at which a screenshot command was asked for; timing log lines measure
// from it.
using StartInstant = std::chrono::steady_clock::time_point;

// The entry points the application shell calls in the other subsystems: pure interfaces, each
// holding only what its callers need. Each subsystem derives its real class from the matching
// interface; until it is connected in Services.cpp a stand-in of Unavailable.h takes its place.
namespace shell {

// Pixel capture of displays and windows.
class CaptureEngine {
 public:
  virtual ~CaptureEngine() = default;
  // Installs the observers of screen and window changes and starts the content warm-up.
  virtual void start() = 0;
};

// The capture files on disk and their history database.
class Library {
 public:
  virtual ~Library() = default;
  // Removes the captures older than `days` (none when days < 1) and returns how many old rows it
  // handled. Runs off the main thread; throws an orvixel::Error when the database fails.
  virtual int purgeExpired(int days, const QDateTime& now) = 0;
};

// The library's folder: "Orvixel" in the user's data folder ($XDG_DATA_HOME).
QString libraryRoot();

// One uploaded capture as the menu lists it.
struct RecentUpload {
  QString title;     // the record's name for people (its title, else the template name)
  QString shareUrl;  // the link as stored
};

// The Quick Access cards.
class QuickAccessController {
 public:
  virtual ~QuickAccessController() = default;
  // Hides the card panel while it is visible, or shows it again while it has cards.
  virtual void toggleVisibility() = 0;
  // Dismisses every open card, each with its own animation.
  virtual void dismissAll() = 0;
  // Re-places the card panel after its corner, screen or card size changed; without cards it
  // stays hidden.
  virtual void settleOnChosenScreen() = 0;
};

// A screenshot command as the permission gate runs it: asynchronous, may throw.
using CaptureOperation = std::function<QCoro::Task<>(StartInstant)>;

// The coordinator of screenshot commands, card actions and uploads.
class CaptureController {
 public:
  virtual ~CaptureController() = default;

  // Takes the start instant, checks Screen Recording access and runs the operation in a main-thread
  // task (or opens the permission window instead). Returns at once.
  virtual void withScreenPermission(CaptureOperation operation) = 0;
  // Gets ready for the area selection a command is about to ask for (its shortcut's keys are
  // down); harmless when none follows. Returns at once.
  virtual void prepareSelection() {}

  // The commands handed to the gate.
  virtual QCoro::Task<> captureArea(CaptureAction action, StartInstant start) = 0;
  virtual QCoro::Task<> captureWindow(StartInstant start) = 0;
  virtual QCoro::Task<> captureFullscreen(StartInstant start) = 0;
  virtual QCoro::Task<> captureText(bool oneLine, StartInstant start) = 0;
  virtual QCoro::Task<> selfTimer(StartInstant start) = 0;
  virtual QCoro::Task<> captureScrolling(StartInstant start) = 0;
  // Counts its own usage event and goes through the gate itself.
  virtual void capturePreviousArea() = 0;

  // Commands on stored captures and on images from outside.
  virtual void restoreLast() = 0;
  virtual void annotateLast() = 0;
  virtual void annotateFile() = 0;
  virtual void annotateClipboard() = 0;
  virtual void saveAllCards() = 0;

  // Picks up the uploads a previous run left unfinished. Called once at launch.
  virtual void resumePendingUploads() = 0;

  // The newest captures with a share link, newest first, at most `limit`. Throws when the
  // database read fails.
  virtual std::vector<RecentUpload> recentUploads(int limit) = 0;
  // The form in which a share link is copied (by `cloudCopy`; see orvixel::linkToCopy).
  virtual QString linkToCopy(const QString& shareUrl) const = 0;

  // The Quick Access cards; never null.
  virtual QuickAccessController& quick() = 0;
};

// The recording workflow. Observable: the real class emits the signals when the values change.
class RecordingController : public QObject {
  Q_OBJECT

 public:
  enum class State { idle, choosing, countdown, recording, paused, saving };
  Q_ENUM(State)

  using QObject::QObject;

  virtual State state() const = 0;
  // Seconds recorded so far, paused time excluded.
  virtual double elapsed() const = 0;

  // Starts the recording workflow when idle (or opens the permission window).
  virtual void recordScreen() = 0;
  virtual void togglePause() = 0;
  virtual void restartRecording() = 0;
  virtual void stopRecording(bool save) = 0;
  // Records for `seconds` along the scripted self-test; returns when done.
  virtual QCoro::Task<> runSelfTest(double seconds) = 0;

 signals:
  void stateChanged(orvixel::shell::RecordingController::State state);
  void elapsedChanged(double elapsed);
};

// The desktop cover that hides the desktop icons while a capture runs; nested.
class DesktopCover {
 public:
  virtual ~DesktopCover() = default;
  virtual void showDesktopCover(bool force) = 0;
  virtual void hideDesktopCover() = 0;
};

// The bearer token of the cloud account, kept in the Secret Service.
class TokenStore {
 public:
  virtual ~TokenStore() = default;
  // The stored token, or nothing when none is stored or it cannot be read; never throws.
  virtual std::optional<QString> read() const = 0;
};

// The cloud account.
class Account {
 public:
  virtual ~Account() = default;
  // Refreshes the account when a token is stored; without one it ends at once, without a request.
  virtual QCoro::Task<> refreshAccount() = 0;
};

// Local notifications and their clicks.
class Notifier {
 public:
  virtual ~Notifier() = default;
  // Starts receiving clicks on the program's notifications.
  virtual void becomeDelegate() = 0;
};

// The cloud's notification feed.
class NotificationPoller {
 public:
  virtual ~NotificationPoller() = default;
  // Polls now and every 60 s while signed in, and once after each wake.
  virtual void start() = 0;
};

// Text recognition.
class TextRecognition {
 public:
  virtual ~TextRecognition() = default;
  // Runs the recogniser once on a small blank image so that the first text capture starts fast.
  // Blocking; called on a background thread; its outcome is ignored.
  virtual void warmUpOCR() = 0;
};

// Makes the content of an application window (the History view, the settings root view). A
// factory that returns null means the view is not available yet.
using ViewFactory = std::function<QWidget*()>;

}  // namespace shell

// The form in which a share link is copied: with "/raw" appended when `cloudCopy` is "raw".
QString linkToCopy(const QString& shareUrl);

}  // namespace orvixel
