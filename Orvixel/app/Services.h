#pragma once

#include "Orvixel/core/Subsystems.h"
#include "platform/core/BackgroundJobs.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace orvixel {

// The process-wide container of the long-lived controllers. Made at its first use, wherever that
// happens (the tray label reads the recording state through it), and never released. Each member
// is the subsystem's real class once it is connected in Services.cpp, else its stand-in of
// Unavailable.h.
// Main thread.
class Services : public QObject {
  Q_OBJECT

 public:
  static Services& shared();

  shell::CaptureEngine& engine() const { return *m_.engine; }
  shell::Library& library() const { return *m_.library; }
  shell::CaptureController& capture() const { return *m_.capture; }
  shell::RecordingController& recording() const { return *m_.recording; }
  // The daily retention purge; null until startServices.
  QTimer* pruneTimer() const { return pruneTimer_; }

  // Entry points of the subsystems that the start-up and the commands reach.
  shell::DesktopCover& desktopCover() const { return *m_.desktopCover; }
  shell::TokenStore& tokenStore() const { return *m_.tokenStore; }
  shell::Account& account() const { return *m_.account; }
  shell::Notifier& notifier() const { return *m_.notifier; }
  shell::NotificationPoller& notificationPoller() const { return *m_.poller; }
  shell::TextRecognition& textRecognition() const { return *m_.textRecognition; }
  // The contents of the History and Settings windows (null factories or results: a placeholder).
  const shell::ViewFactory& historyView() const { return m_.historyView; }
  const shell::ViewFactory& settingsView() const { return m_.settingsView; }

  // The start-up tasks; run once, at the end of the launch sequence.
  void startServices();

  // One retention purge in the background by `retentionDays`; returns at once. Two purges may
  // overlap.
  void pruneLibrary();

  // How the start-up opens the History window for the `openHistory` shortcut; set by the
  // application before startServices.
  void setOpenHistoryWindow(std::function<void()> open) { openHistoryWindow_ = std::move(open); }

  // The members, one per subsystem entry point.
  struct Members {
    std::unique_ptr<shell::CaptureEngine> engine;
    std::unique_ptr<shell::Library> library;
    std::unique_ptr<shell::CaptureController> capture;
    std::unique_ptr<shell::RecordingController> recording;
    std::unique_ptr<shell::DesktopCover> desktopCover;
    std::unique_ptr<shell::TokenStore> tokenStore;
    std::unique_ptr<shell::Account> account;
    std::unique_ptr<shell::Notifier> notifier;
    std::unique_ptr<shell::NotificationPoller> poller;
    std::unique_ptr<shell::TextRecognition> textRecognition;
    shell::ViewFactory historyView;
    shell::ViewFactory settingsView;
  };

  // A container over given members (tests); the program uses shared().
  explicit Services(Members members, QObject* parent = nullptr);
  ~Services() override;

 private:
  // Start-up steps, in this order.
  void readSignedIn();
  void startAccountRefresh();
  void readScreenPermission();
  void startEngine();
  void startOCRWarmUp();
  void installNotificationDelegate();
  void startNotificationPoller();
  void installShortcutHandlers();
  void resumeUploads();
  void startPruneTimer();
  void askForScreenPermission();
  void startSelfTestHook();

  Members m_;
  // Background work reads members; the destructor waits until none is queued or running.
  BackgroundJobs jobs_;
  QTimer* pruneTimer_ = nullptr;
  std::function<void()> openHistoryWindow_;
  bool started_ = false;
};

// Opens the library with `open`; when that throws, the program stops with "Orvixel can't open its
// library at <root>: <reason>" (nothing can be stored without it).
std::unique_ptr<shell::Library> openLibraryOrStop(
    const QString& root, const std::function<std::unique_ptr<shell::Library>()>& open);

}  // namespace orvixel
