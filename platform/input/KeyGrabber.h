#pragma once

#include "platform/input/KeyCombination.h"

#include <QObject>

namespace orvixel {

// The system-wide registration of key combinations: the seam between the shortcut facility and
// the window system. A grabbed combination is delivered to this client wherever the focus is;
// `released` is emitted on the main thread once per press, when the combination is let go: its
// key goes up, or first one of its modifiers (auto-repeat while the key is held gives no extra
// emission); `pressed` comes before it, once, when the combination goes down.
class KeyGrabber : public QObject {
  Q_OBJECT

 public:
  enum class Result {
    Grabbed,      // this client now receives the combination
    Taken,        // another client owns it
    Unavailable,  // no window system to grab on, or the key does not exist on this keyboard
  };

  using QObject::QObject;
  ~KeyGrabber() override = default;

  // Whether grabs can work at all (a display is connected).
  virtual bool isAvailable() const = 0;
  virtual Result grab(const KeyCombination& combination) = 0;
  // Releases a grab of this client; a combination not grabbed is ignored.
  virtual void ungrab(const KeyCombination& combination) = 0;

 signals:
  void pressed(const orvixel::KeyCombination& combination);
  void released(const orvixel::KeyCombination& combination);
};

}  // namespace orvixel
