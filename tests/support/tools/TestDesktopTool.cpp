// Sets up parts of the test desktop that no stock tool does (scripts/test-env).
// usage: orvixel-test-desktop root-pixmap RRGGBB   leaves a background picture up for good
//        orvixel-test-desktop wait-compositor SECS waits until a compositing manager runs
#include "tests/support/RootPixmap.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Returns 0 once the picture is up, 1 when the X server can't be used and 2 for a bad colour.
int rootPixmap(const char* text) {
  char* end = nullptr;
  const unsigned long colour = std::strtoul(text, &end, 16);
  // Both checks are needed: "12345" parses fully but is too short, while "12345g" has six
  // characters but parsing stops at the g.
  if (std::strlen(text) != 6 || !end || *end) {
    std::fprintf(stderr, "orvixel-test-desktop: %s is no RRGGBB colour\n", text);
    return 2;
  }
  orvixel::test::RootPixmap picture{uint32_t(colour)};
  if (!picture.ok()) return 1;
  // Must come before the return, as the destructor would otherwise restore the old background.
  picture.retain();
  return 0;
}

// A compositing manager announces itself by owning the selection _NET_WM_CM_S0, where the final 0
// is the screen number.
bool compositorRuns(xcb_connection_t* c) {
  const std::string name = "_NET_WM_CM_S0";
  auto* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr);
  if (!atom) return false;
  auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
  const bool runs = owner && owner->owner != XCB_NONE;
  std::free(owner);
  std::free(atom);
  return runs;
}

int waitCompositor(const char* seconds) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  // The steady clock keeps the deadline unaffected by changes to the system time.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(seconds));
  bool runs = false;
  // The check comes before the deadline test, so even 0 seconds looks once.
  while (!(runs = compositorRuns(c)) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  xcb_disconnect(c);
  return runs ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "root-pixmap") == 0) return rootPixmap(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "wait-compositor") == 0) return waitCompositor(argv[2]);
  std::fprintf(stderr,
               "usage: orvixel-test-desktop root-pixmap RRGGBB | wait-compositor SECONDS\n");
  return 2;
}
