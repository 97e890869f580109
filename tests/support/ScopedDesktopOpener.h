#pragma once

#include "platform/session/DesktopOpener.h"

#include <QList>
#include <QUrl>

namespace orvixel {

// Installs a recording opener for its lifetime, answering `answer` to every request.
class ScopedDesktopOpener {
 public:
  explicit ScopedDesktopOpener(bool answer = true);
  ~ScopedDesktopOpener();
  const QList<QUrl>& opened() const { return opened_; }

 private:
  QList<QUrl> opened_;
  DesktopOpener::Opener previous_;
};

}  // namespace orvixel
