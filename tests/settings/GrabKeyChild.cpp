// Another client of the display: grabs Alt+Shift+<key> on the root window, says "grabbed" on its
// standard output, and holds the grab until its standard input closes.
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2 || !argv[1][0]) return 2;
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) return 3;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, xcb_keysym_t(argv[1][0]));
  if (!codes) return 4;
  const uint16_t mods = XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT;
  xcb_generic_error_t* error =
      xcb_request_check(connection, xcb_grab_key_checked(connection, 1, root, mods, codes[0],
                                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  if (error) return 5;
  std::printf("grabbed\n");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  std::free(codes);
  xcb_key_symbols_free(symbols);
  xcb_disconnect(connection);
  return 0;
}
