#pragma once

#include "platform/screen/XcbReply.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace orvixel::xcb {

// What a property must look like before its value is believed. X has no access control between
// clients, so every property set by another program is checked for type, format and length.
struct PropertyShape {
  xcb_atom_t type = XCB_ATOM_NONE;
  uint32_t minItems = 1;
  uint32_t maxItems = 1;
  bool truncateLonger = false;  // a longer list is cut to maxItems instead of refused
};

// The 32-bit items of a property reply that has the wanted shape, else nothing.
std::optional<std::vector<uint32_t>> items32(const xcb_get_property_reply_t* reply,
                                             const PropertyShape& shape);
// The same check over the raw fields of a reply (what the server sent).
std::optional<std::vector<uint32_t>> items32(xcb_atom_t type, uint8_t format, uint32_t length,
                                             uint32_t bytesAfter, const void* data,
                                             const PropertyShape& shape);

// Requests a property of at most `shape.maxItems` 32-bit items.
xcb_get_property_cookie_t requestProperty(xcb_connection_t* c, xcb_window_t window,
                                          xcb_atom_t property, const PropertyShape& shape);

// One atom by name, or XCB_ATOM_NONE when the server has none (only_if_exists) or failed.
xcb_atom_t internAtom(xcb_connection_t* c, const char* name, bool onlyIfExists = false);

}  // namespace orvixel::xcb
