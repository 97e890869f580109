#pragma once

#include "platform/input/KeyGrabber.h"

#include <QAbstractNativeEventFilter>
#include <QHash>

#include <array>
#include <memory>

struct xcb_connection_t;

namespace orvixel {

// Key grabs on the root window of Qt's own X connection. Each combination is grabbed four
// times, plain and with the NumLock and CapsLock variants, so the lock keys do not stop a
// shortcut. A grab becomes an active keyboard grab while the keys are down, so the releases of
// the modifiers arrive here too; the shortcut fires from the release of its own key, which may
// come last and with an empty modifier state. Detectable auto-repeat is asked of the server, and
// a repeat that still arrives as a release followed at once by a press of the same key is
// folded into the one press. When the keyboard map changes (another layout, xmodmap) every
// combination is grabbed again on its new keycode.
class X11KeyGrabber : public KeyGrabber, private QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  // Uses the application's X connection; without one (another Qt platform) nothing can be
  // grabbed and `isAvailable` is false.
  explicit X11KeyGrabber(QObject* parent = nullptr);
  ~X11KeyGrabber() override;

  bool isAvailable() const override { return connection_ != nullptr; }
  Result grab(const KeyCombination& combination) override;
  void ungrab(const KeyCombination& combination) override;

 private:
  struct Grab {
    uint8_t keycode = 0;
    uint16_t modifiers = 0;
  };

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
  std::optional<Grab> resolve(const KeyCombination& combination) const;
  uint16_t lockMask() const;
  QHash<uint8_t, uint16_t> modifierKeys() const;
  void liftModifier(uint8_t keycode);
  // The modifier states under which a grab must also hold: plain, CapsLock, NumLock, both.
  std::array<uint16_t, 4> lockVariants() const;
  void ungrabVariants(const Grab& grab) const;
  void finishRelease(uint8_t keycode, uint32_t time);
  bool isKeymapChange(const void* event) const;
  // Grabs every combination again on the keycodes of the current keyboard map.
  void regrabAll();

  xcb_connection_t* connection_ = nullptr;
  uint32_t root_ = 0;
  uint16_t numLockMask_ = 0;
  QHash<uint8_t, uint16_t> modifierKeys_;  // keycode -> the modifier bit it sets
  uint8_t xkbEventBase_ = 0;
  QHash<KeyCombination, Grab> grabs_;
  // Keys pressed as a grabbed combination and not yet released, by keycode.
  QHash<uint8_t, KeyCombination> armed_;
  // Releases waiting one turn of the event loop, in case an auto-repeat press follows.
  QHash<uint8_t, uint32_t> pendingRelease_;
};

// X keysym of the unshifted key that a Qt::Key names, or 0 when there is no such key.
uint32_t keysymForQtKey(int key);

}  // namespace orvixel
