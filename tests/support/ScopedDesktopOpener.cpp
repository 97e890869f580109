#include "tests/support/ScopedDesktopOpener.h"

namespace orvixel {

// The installed lambda writes into this object, so nested instances must be destroyed in reverse
// order of creation.
ScopedDesktopOpener::ScopedDesktopOpener(bool answer) {
  previous_ = DesktopOpener::setOpener([this, answer](const QUrl& url) {
    opened_ << url;
    return answer;
  });
}

ScopedDesktopOpener::~ScopedDesktopOpener() {
  DesktopOpener::setOpener(std::move(previous_));
}

}  // namespace orvixel
