/*
 * Registers shortcuts as passive key grabs on the X root window and turns the key events into
 * pressed and released. grab resolves a combination to a keycode and modifier mask, and grabs_
 * keeps what the server granted. nativeEventFilter matches events against grabs_; armed_
 * remembers, by keycode, which combination is down, and pendingRelease_ holds a release until the
 * event loop comes round, so that a repeat can cancel it. A keymap change leads to regrabAll,
 * which moves the grabs that no longer fit.
 */
#include "platform/input/X11KeyGrabber.h"

#include "platform/log/Loggers.h"
#include "platform/screen/X11Connection.h"
#include "platform/screen/XcbReply.h"

#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// The XKB header names a member after a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace orvixel {
namespace {

const Logger& inputLog() {
  static const Logger logger(kLogSubsystem, QStringLiteral("input"));
  return logger;
}

struct KeySymbolsDeleter {
  void operator()(xcb_key_symbols_t* p) const { xcb_key_symbols_free(p); }
};

constexpr uint32_t kNumLockSym = 0xff7f;

struct KeyPair {
  int qt;
  uint32_t sym;
};

// Keys outside Latin-1 that a shortcut may use.
constexpr KeyPair kSpecialKeys[] = {
    {Qt::Key_Escape, 0xff1b}, {Qt::Key_Tab, 0xff09},        {Qt::Key_Backspace, 0xff08},
    {Qt::Key_Return, 0xff0d}, {Qt::Key_Enter, 0xff8d},      {Qt::Key_Insert, 0xff63},
    {Qt::Key_Delete, 0xffff}, {Qt::Key_Pause, 0xff13},      {Qt::Key_Print, 0xff61},
    {Qt::Key_Home, 0xff50},   {Qt::Key_End, 0xff57},        {Qt::Key_Left, 0xff51},
    {Qt::Key_Up, 0xff52},     {Qt::Key_Right, 0xff53},      {Qt::Key_Down, 0xff54},
    {Qt::Key_PageUp, 0xff55}, {Qt::Key_PageDown, 0xff56},   {Qt::Key_Space, 0x20},
    {Qt::Key_Menu, 0xff67},   {Qt::Key_ScrollLock, 0xff14},
};

}  // namespace

// Gives the unshifted keysym, or 0 when there is none, which makes resolve fail. F5 is four after
// F1, so it gives 0xffbe + 4 = 0xffc2. Latin-1 keysyms equal their character codes, so those keys
// only need lower case.
uint32_t keysymForQtKey(int key) {
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return 0xffbe + (key - Qt::Key_F1);
  for (const auto& pair : kSpecialKeys)
    if (pair.qt == key) return pair.sym;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return key - Qt::Key_A + 'a';
  if (key > 0x20 && key <= 0xff) return QChar(key).toLower().unicode();
  return 0;
}

X11KeyGrabber::X11KeyGrabber(QObject* parent) : KeyGrabber(parent) {
  if (!x11::connection()) return;
  connection_ = x11::connection();
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  root_ = xcb_setup_roots_iterator(setup).data->root;
  numLockMask_ = lockMask();
  modifierKeys_ = modifierKeys();

  // Held keys then repeat as presses only, so one press gives one release.
  xcb::Reply<xcb_xkb_use_extension_reply_t> xkb(
      xcb_xkb_use_extension_reply(connection_, xcb_xkb_use_extension(connection_, 1, 0), nullptr));
  // XKB has to be negotiated before any other XKB request. Where detectable repeat is not to be
  // had, repeats come as release and press pairs, which nativeEventFilter folds together.
  if (xkb && xkb->supported) {
    const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    xcb::Reply<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
        connection_,
        xcb_xkb_per_client_flags(connection_, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0),
        nullptr));
  }
  // The server assigns the event number at run time; isKeymapChange reads 0 as no XKB.
  if (const auto* extension = xcb_get_extension_data(connection_, &xcb_xkb_id);
      extension && extension->present)
    xkbEventBase_ = extension->first_event;
  qGuiApp->installNativeEventFilter(this);
}

X11KeyGrabber::~X11KeyGrabber() {
  if (!connection_) return;
  // The application object may already be gone when the grabber is destroyed.
  if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
  for (const Grab& grab : std::as_const(grabs_)) ungrabVariants(grab);
  xcb_flush(connection_);
}

// X matches a grab's modifiers exactly, so Caps Lock or Num Lock would stop a shortcut from
// firing. With Num Lock on Mod2 the extras are 0, 0x02, 0x10 and 0x12, one for each state of the
// two locks.
std::array<uint16_t, 4> X11KeyGrabber::lockVariants() const {
  return {0, XCB_MOD_MASK_LOCK, numLockMask_, uint16_t(XCB_MOD_MASK_LOCK | numLockMask_)};
}

void X11KeyGrabber::ungrabVariants(const Grab& grab) const {
  for (uint16_t extra : lockVariants())
    xcb_ungrab_key(connection_, grab.keycode, root_, grab.modifiers | extra);
}

uint16_t X11KeyGrabber::lockMask() const {
  std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter> symbols(xcb_key_symbols_alloc(connection_));
  xcb::Reply<xcb_keycode_t> numLock(xcb_key_symbols_get_keycode(symbols.get(), kNumLockSym));
  xcb::Reply<xcb_get_modifier_mapping_reply_t> mapping(
      xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
  if (!numLock || !mapping) return XCB_MOD_MASK_2;
  // The reply is a flat table of eight rows, one per modifier. With 4 keycodes a row, Mod2 is row
  // 4 and fills entries 16 to 19, so a match there returns 1 << 4 = 0x10. Mod2 is also the
  // fallback when Num Lock is not found.
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
  const int perModifier = mapping->keycodes_per_modifier;
  for (int mod = 0; mod < 8; ++mod)
    for (int i = 0; i < perModifier; ++i)
      for (const xcb_keycode_t* k = numLock.get(); *k != XCB_NO_SYMBOL; ++k)
        if (codes[mod * perModifier + i] == *k) return uint16_t(1u << mod);
  return XCB_MOD_MASK_2;
}

QHash<uint8_t, uint16_t> X11KeyGrabber::modifierKeys() const {
  QHash<uint8_t, uint16_t> keys;
  xcb::Reply<xcb_get_modifier_mapping_reply_t> mapping(
      xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
  if (!mapping) return keys;
  const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
  const int perModifier = mapping->keycodes_per_modifier;
  // A keycode may stand in several rows, so its bits are combined; 0 marks an unused slot.
  for (int mod = 0; mod < 8; ++mod)
    for (int i = 0; i < perModifier; ++i)
      if (const xcb_keycode_t code = codes[mod * perModifier + i]; code != 0)
        keys[code] |= uint16_t(1u << mod);
  return keys;
}

// Lifting any key of a held combination releases it: a modifier that goes up before the main key
// ends the combinations that need it, and the main key's own release comes to nothing then.
void X11KeyGrabber::liftModifier(uint8_t keycode) {
  // Keys that are not modifiers have no entry and give 0.
  const uint16_t mask = modifierKeys_.value(keycode);
  if (!mask) return;
  for (auto it = armed_.begin(); it != armed_.end();) {
    const auto grab = grabs_.constFind(it.value());
    if (grab == grabs_.cend() || !(grab->modifiers & mask)) {
      ++it;
      continue;
    }
    // Copied before the erase ends the entry. The signal waits for the event loop, so a slot that
    // grabs or ungrabs cannot change armed_ during this walk. Dropping the pending release leaves
    // an already queued finishRelease with nothing to do.
    const KeyCombination combination = it.value();
    pendingRelease_.remove(it.key());
    it = armed_.erase(it);
    QTimer::singleShot(0, this, [this, combination] { emit released(combination); });
  }
}

std::optional<X11KeyGrabber::Grab> X11KeyGrabber::resolve(const KeyCombination& combination) const {
  const uint32_t sym = keysymForQtKey(combination.key);
  if (!sym) return std::nullopt;
  std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter> symbols(xcb_key_symbols_alloc(connection_));
  // The symbol table is read afresh on each call, so the answer follows the current keymap.
  // Several keycodes may carry the symbol; the first is taken.
  xcb::Reply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols.get(), sym));
  if (!codes || *codes == XCB_NO_SYMBOL) return std::nullopt;
  Grab grab;
  grab.keycode = *codes;
  const auto mods = combination.modifiers;
  // Alt is taken as Mod1 and Meta as Mod4, so Alt+Shift gives 0x08 | 0x01 = 0x09. The event filter
  // must compare these same four bits.
  if (mods & Qt::ShiftModifier) grab.modifiers |= XCB_MOD_MASK_SHIFT;
  if (mods & Qt::ControlModifier) grab.modifiers |= XCB_MOD_MASK_CONTROL;
  if (mods & Qt::AltModifier) grab.modifiers |= XCB_MOD_MASK_1;
  if (mods & Qt::MetaModifier) grab.modifiers |= XCB_MOD_MASK_4;
  return grab;
}

KeyGrabber::Result X11KeyGrabber::grab(const KeyCombination& combination) {
  if (!connection_) return Result::Unavailable;
  if (grabs_.contains(combination)) return Result::Grabbed;
  const auto resolved = resolve(combination);
  if (!resolved) return Result::Unavailable;
  bool taken = false;
  std::vector<uint16_t> done;
  // All variants are granted or none is kept: if the third is refused, the first two are released
  // again, so a shortcut does not work in some lock states only.
  for (uint16_t extra : lockVariants()) {
    const uint16_t mods = resolved->modifiers | extra;
    // Not owner events: with one of our windows focused the keys would go to that window as
    // ordinary typing instead of to the root window, and the shortcut would not fire.
    xcb_void_cookie_t cookie = xcb_grab_key_checked(connection_, 0, root_, mods, resolved->keycode,
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    if (!xcb::accepted(connection_, cookie)) {
      taken = true;
      break;
    }
    done.push_back(mods);
  }
  if (taken) {
    for (uint16_t mods : done) xcb_ungrab_key(connection_, resolved->keycode, root_, mods);
    xcb_flush(connection_);
    return Result::Taken;
  }
  grabs_.insert(combination, *resolved);
  return Result::Grabbed;
}

void X11KeyGrabber::ungrab(const KeyCombination& combination) {
  const auto it = grabs_.constFind(combination);
  if (it == grabs_.cend() || !connection_) return;
  ungrabVariants(*it);
  xcb_flush(connection_);
  // A key still held now gives no released signal: finishRelease finds nothing armed. The keycode
  // is read from the entry, so the erase comes last.
  armed_.remove(it->keycode);
  grabs_.erase(it);
}

bool X11KeyGrabber::isKeymapChange(const void* message) const {
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit only marks events sent by another client and is not part of the type.
  const uint8_t type = event->response_type & 0x7f;
  if (type == XCB_MAPPING_NOTIFY) return true;
  if (!xkbEventBase_ || type != xkbEventBase_) return false;
  // XKB events share one type; the second byte tells them apart.
  const uint8_t xkbType = reinterpret_cast<const uint8_t*>(event)[1];
  return xkbType == XCB_XKB_MAP_NOTIFY || xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY;
}

void X11KeyGrabber::regrabAll() {
  if (!connection_) return;
  // Device switches announce a "new keyboard" with the same map: only moved keys are touched,
  // so a press in progress keeps its release.
  const uint16_t lock = lockMask();
  const bool lockChanged = lock != numLockMask_;
  // The loops walk a copy because they and grab change grabs_.
  const auto previous = grabs_;
  // Everything that moved is released before anything is grabbed again. If Y and Z swap keycodes,
  // releasing Z's old key after grabbing Y's new one would undo Y's grab. numLockMask_ keeps its
  // old value until this loop ends, since ungrabVariants must name the masks that were grabbed.
  for (auto it = previous.cbegin(); it != previous.cend(); ++it) {
    const auto now = resolve(it.key());
    if (!lockChanged && now && now->keycode == it->keycode && now->modifiers == it->modifiers)
      continue;
    ungrabVariants(*it);
    armed_.remove(it->keycode);
    grabs_.remove(it.key());
  }
  numLockMask_ = lock;
  modifierKeys_ = modifierKeys();
  for (auto it = previous.cbegin(); it != previous.cend(); ++it)
    if (!grabs_.contains(it.key()) && grab(it.key()) != Result::Grabbed)
      inputLog().notice(QStringLiteral("shortcut %1 is unavailable after the keyboard map changed")
                            .arg(it.key().toString()));
  xcb_flush(connection_);
}

bool X11KeyGrabber::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  const uint8_t type = event->response_type & 0x7f;
  if (isKeymapChange(event)) {
    // Another layout or modifier map: the keys may sit on other keycodes now.
    QTimer::singleShot(0, this, &X11KeyGrabber::regrabAll);
    // The event is passed on so that Qt can handle the change too.
    return false;
  }
  if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
  auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
  // Grabs made without owner events report the root as their event window; key events for other
  // windows are left to Qt.
  if (key->event != root_) return false;

  if (type == XCB_KEY_PRESS) {
    const auto pending = pendingRelease_.constFind(key->detail);
    // A repeat's press carries the same time as the release before it. A release at 5000 and a
    // press at 5000 mean the key is still held; a press at 5120 is a new one, so the earlier
    // release is reported before the new pressed.
    if (pending != pendingRelease_.cend()) {
      if (*pending == key->time) {
        pendingRelease_.erase(pending);  // an auto-repeat pair: the key is still down
        return true;
      }
      finishRelease(key->detail, *pending);  // a new press: the last one ended for real
    }
    const uint16_t relevant =
        XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
    // The state also carries lock and mouse button bits. Alt+Shift with Num Lock on arrives as
    // 0x19, and masking leaves 0x09, the value resolve stored.
    const uint16_t state = key->state & relevant;
    for (auto it = grabs_.cbegin(); it != grabs_.cend(); ++it) {
      if (it->keycode == key->detail && it->modifiers == state) {
        // Repeats of a held key arrive as presses alone: only the first one is news.
        const bool fresh = !armed_.contains(key->detail);
        armed_.insert(key->detail, it.key());
        if (fresh) emit pressed(it.key());
        return true;
      }
    }
    return false;
  }
  // Either a modifier went up, or a main key whose combination a lifted modifier had already
  // ended.
  if (!armed_.contains(key->detail)) {
    liftModifier(key->detail);
    return false;
  }
  // The time names this release: if the key is pressed and let go again before the timer fires,
  // the stored time differs and the older call does nothing.
  pendingRelease_.insert(key->detail, key->time);
  const uint8_t keycode = key->detail;
  const uint32_t time = key->time;
  QTimer::singleShot(0, this, [this, keycode, time] { finishRelease(keycode, time); });
  return true;
}

void X11KeyGrabber::finishRelease(uint8_t keycode, uint32_t time) {
  const auto pending = pendingRelease_.constFind(keycode);
  if (pending == pendingRelease_.cend() || *pending != time) return;  // folded into a repeat
  pendingRelease_.erase(pending);
  // Taken out before the signal, so slots see the key as no longer armed. With nothing armed, take
  // returns a default combination, which is invalid and stays silent.
  const auto combination = armed_.take(keycode);
  if (combination.isValid()) emit released(combination);
}

}  // namespace orvixel
