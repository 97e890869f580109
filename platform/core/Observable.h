#pragma once

#include <QImage>
#include <QPixmap>

#include <type_traits>
#include <utility>

namespace orvixel {

// Equality used by observable properties: values compare with ==, pictures by identity (their
// cache key), because comparing pixels on every store would be costly and two captures can look
// alike.
template <typename T>
bool observableEqual(const T& a, const T& b) {
  if constexpr (std::is_same_v<T, QImage> || std::is_same_v<T, QPixmap>)
    return a.cacheKey() == b.cacheKey();
  else
    return a == b;
}

// Emits `signal` after every store, for lists of objects, which notify on every change. The
// signal may take no argument or the new value.
template <typename T, typename U, typename Owner, typename... Args>
void assignAndNotify(T& field, U&& value, Owner* owner, void (Owner::*signal)(Args...)) {
  field = std::forward<U>(value);
  if constexpr (sizeof...(Args) == 0)
    (owner->*signal)();
  else
    (owner->*signal)(field);
}

// Stores `value` into `field` and emits `signal` on `owner` only when the value differs from the
// stored one; an equal value is left alone silently. Returns whether it changed.
template <typename T, typename U, typename Owner, typename... Args>
bool assignIfChanged(T& field, U&& value, Owner* owner, void (Owner::*signal)(Args...)) {
  if (observableEqual<T>(field, value)) return false;
  assignAndNotify(field, std::forward<U>(value), owner, signal);
  return true;
}

}  // namespace orvixel

// Declares a stored property `name` with getter `name()`, setter `Setter(value)` that notifies
// through the signal `name##Changed` only on change, and the member `name##_` with the given
// initial value. The class declares the signal itself under `signals:` (moc must see it), e.g.
//   ORVIXEL_OBSERVABLE(bool, signedIn, setSignedIn, false)
//   signals: void signedInChanged(bool);
#define ORVIXEL_OBSERVABLE(Type, name, Setter, ...)                                           \
 public:                                                                                      \
  const Type& name() const {                                                                  \
    return name##_;                                                                           \
  }                                                                                           \
  bool Setter(const Type& value) {                                                            \
    return ::orvixel::assignIfChanged(name##_, value, this,                                   \
                                      &std::remove_pointer_t<decltype(this)>::name##Changed); \
  }                                                                                           \
                                                                                              \
 private:                                                                                     \
  Type name##_{__VA_ARGS__};                                                                  \
                                                                                              \
 public:
