/*
 * Runs items32 over a table of property replies, each judged against a shape, and expects either
 * the 32-bit items or nullopt when type, format or length does not fit.
 */
#include "platform/screen/XcbProperty.h"

#include <gtest/gtest.h>

namespace orvixel::xcb {
namespace {

struct Case {
  const char* name;
  xcb_atom_t type;
  uint8_t format;
  std::vector<uint32_t> data;
  uint32_t bytesAfter;
  PropertyShape shape;
  std::optional<std::vector<uint32_t>> expected;
};

// Properties come from arbitrary clients: only the exact type, format and length are believed.
TEST(XcbProperty, ChecksTypeFormatAndLength) {
  const PropertyShape pid{XCB_ATOM_CARDINAL, 1, 1};
  // The list shape accepts what the single value refuses: no items at all, and 8 bytes still
  // unread after the three it took. The shape for four refuses three items.
  const PropertyShape list{XCB_ATOM_WINDOW, 0, 3, true};
  const PropertyShape four{XCB_ATOM_CARDINAL, 4, 4};
  const std::vector<Case> cases = {
      {"exact", XCB_ATOM_CARDINAL, 32, {42}, 0, pid, std::vector<uint32_t>{42}},
      {"wrong type", XCB_ATOM_STRING, 32, {42}, 0, pid, std::nullopt},
      {"wrong format", XCB_ATOM_CARDINAL, 8, {42}, 0, pid, std::nullopt},
      {"empty", XCB_ATOM_CARDINAL, 32, {}, 0, pid, std::nullopt},
      {"longer than one", XCB_ATOM_CARDINAL, 32, {42}, 4, pid, std::nullopt},
      {"list cut", XCB_ATOM_WINDOW, 32, {1, 2, 3}, 8, list, std::vector<uint32_t>{1, 2, 3}},
      {"empty list", XCB_ATOM_WINDOW, 32, {}, 0, list, std::vector<uint32_t>{}},
      {"three of four", XCB_ATOM_CARDINAL, 32, {1, 2, 3}, 0, four, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got =
        items32(c.type, c.format, uint32_t(c.data.size()), c.bytesAfter, c.data.data(), c.shape);
    EXPECT_EQ(got, c.expected) << c.name;
  }
  // The cast selects the overload that takes a whole reply. A null reply, which is what xcb
  // returns for a failed request, must give nullopt too.
  EXPECT_EQ(items32(static_cast<const xcb_get_property_reply_t*>(nullptr), pid), std::nullopt);
}

}  // namespace
}  // namespace orvixel::xcb
