#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace orvixel::xcb {

// Every reply and error xcb hands out is malloc'ed and owned by the caller.
struct FreeDeleter {
  void operator()(void* p) const noexcept { std::free(p); }
};

template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

using ErrorPtr = Reply<xcb_generic_error_t>;

// Collects the reply of `cookie` with the matching xcb_*_reply function. A protocol error (a
// window or pixmap that vanished meanwhile) yields an empty pointer, never a throw: another
// client can destroy its windows at any moment, so "gone" is an ordinary answer.
template <typename ReplyFn, typename Cookie>
auto reply(xcb_connection_t* c, ReplyFn fn, Cookie cookie) {
  xcb_generic_error_t* error = nullptr;
  auto* raw = fn(c, cookie, &error);
  std::free(error);
  using T = std::remove_pointer_t<decltype(raw)>;
  return Reply<T>(raw);
}

// Waits for a checked void request; true when the server accepted it.
inline bool accepted(xcb_connection_t* c, xcb_void_cookie_t cookie) {
  ErrorPtr error(xcb_request_check(c, cookie));
  return !error;
}

}  // namespace orvixel::xcb
