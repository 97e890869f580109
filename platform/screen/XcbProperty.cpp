/*
 * Requests window properties and turns their replies into 32-bit items, provided that they match a
 * PropertyShape. The same shape should go to requestProperty and items32; the reply overload works
 * out the item count and leaves the shape checks to the overload over raw fields.
 */
#include "platform/screen/XcbProperty.h"

#include <cstring>

namespace orvixel::xcb {

std::optional<std::vector<uint32_t>> items32(xcb_atom_t type, uint8_t format, uint32_t length,
                                             uint32_t bytesAfter, const void* data,
                                             const PropertyShape& shape) {
  if (type != shape.type || format != 32 || (length > 0 && !data)) return std::nullopt;
  if (length < shape.minItems) return std::nullopt;
  // With maxItems 4, a property of 6 items arrives as length 4 with bytesAfter 8. It is refused,
  // or cut to 4 items when truncateLonger is set.
  if ((length > shape.maxItems || bytesAfter > 0) && !shape.truncateLonger) return std::nullopt;
  const uint32_t count = std::min(length, shape.maxItems);
  std::vector<uint32_t> out(count);
  if (count) std::memcpy(out.data(), data, count * sizeof(uint32_t));
  return out;
}

std::optional<std::vector<uint32_t>> items32(const xcb_get_property_reply_t* reply,
                                             const PropertyShape& shape) {
  if (!reply) return std::nullopt;
  const int bytes = xcb_get_property_value_length(reply);
  // Another format gives length 0 here and is then refused by the format check.
  const uint32_t length = reply->format == 32 && bytes >= 0 ? uint32_t(bytes) / 4 : 0;
  // The item count the reply states must agree with the bytes it carries.
  if (reply->format == 32 && reply->value_len != length) return std::nullopt;
  return items32(reply->type, reply->format, length, reply->bytes_after,
                 xcb_get_property_value(reply), shape);
}

xcb_get_property_cookie_t requestProperty(xcb_connection_t* c, xcb_window_t window,
                                          xcb_atom_t property, const PropertyShape& shape) {
  // Exactly the allowed length; anything longer shows up in bytes_after.
  return xcb_get_property(c, 0, window, property, shape.type, 0, shape.maxItems);
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name, bool onlyIfExists) {
  auto r = reply(c, xcb_intern_atom_reply,
                 xcb_intern_atom(c, onlyIfExists, uint16_t(std::strlen(name)), name));
  return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

}  // namespace orvixel::xcb
