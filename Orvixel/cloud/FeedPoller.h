#pragma once

#include "Orvixel/core/Subsystems.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <functional>

class QTimer;

namespace orvixel {

class CloudNotifier;

// Polls the account's activity feed every 60 s and once after each wake from suspend, and
// hands new items to the notifier. The position read so far is the defaults key
// `notificationFeedLastId`, stored before the items are handed on. Every failure is silent.
class FeedPoller : public QObject, public shell::NotificationPoller {
  Q_OBJECT

 public:
  struct Hooks {
    Hooks() = default;
    std::function<QUrl()> apiURL;
    std::function<bool()> signedIn;
  };

  FeedPoller(CloudNotifier& notifier, Hooks hooks, QObject* parent = nullptr);

  void start() override;
  // One poll; skipped while another runs.
  QCoro::Task<> poll();

  static constexpr int intervalMs = 60'000;
  static constexpr const char* lastIdKey = "notificationFeedLastId";

 private:
  CloudNotifier& notifier_;
  Hooks hooks_;
  bool busy_ = false;
  QTimer* timer_ = nullptr;
};

}  // namespace orvixel
