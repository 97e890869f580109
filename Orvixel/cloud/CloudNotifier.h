#pragma once

#include "Orvixel/core/Subsystems.h"
#include "OrvixelAPI/Schemas.h"

#include <QUrl>

#include <functional>
#include <vector>

namespace orvixel {

// The program's desktop notifications: the copied share link, and the account's feed items
// (each on its own, or only the newest with a count of the rest when many came at once). A click
// opens the notice's link when it is a web address. "Authorized" means a notification service
// runs. Main thread.
class CloudNotifier : public shell::Notifier {
 public:
  using Opener = std::function<bool(const QUrl&)>;
  explicit CloudNotifier(Opener open);

  void becomeDelegate() override;
  void notifyLinkCopied(const QString& link);
  void postFeedNotifications(const std::vector<api::Components::Schemas::NotificationItem>& items,
                             qint64 more);

  // Opens the link of a clicked notice: http and https only.
  void open(const QString& url) const;

 private:
  Opener open_;
  bool delegate_ = false;
};

}  // namespace orvixel
