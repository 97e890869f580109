#pragma once

// A desktop background picture of one colour, published the way desktop programs publish theirs:
// the root window's background becomes the picture and _XROOTPMAP_ID / ESETROOT_PMAP_ID name it.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace orvixel::test {

// Publishes the picture from a connection of its own; taken down when it goes (early or not), the
// picture published before it (if any) being restored. retain() leaves it up for good instead.
class RootPixmap {
 public:
  explicit RootPixmap(uint32_t colour) : c_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(c_)) return;
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    root_ = screen_->root;
    names_[0] = atom("_XROOTPMAP_ID");
    names_[1] = atom("ESETROOT_PMAP_ID");
    previous_ = current();
    pixmap_ = xcb_generate_id(c_);
    xcb_create_pixmap(c_, screen_->root_depth, pixmap_, root_, screen_->width_in_pixels,
                      screen_->height_in_pixels);
    const xcb_gcontext_t gc = xcb_generate_id(c_);
    xcb_create_gc(c_, gc, pixmap_, XCB_GC_FOREGROUND, &colour);
    const xcb_rectangle_t all{0, 0, screen_->width_in_pixels, screen_->height_in_pixels};
    xcb_poly_fill_rectangle(c_, pixmap_, gc, 1, &all);
    xcb_free_gc(c_, gc);
    show(pixmap_);
  }
  ~RootPixmap() {
    if (!ok()) return;
    if (!retained_) {
      show(previous_);
      xcb_free_pixmap(c_, pixmap_);
    }
    sync();
    xcb_disconnect(c_);
  }
  RootPixmap(const RootPixmap&) = delete;
  RootPixmap& operator=(const RootPixmap&) = delete;

  bool ok() const { return screen_ && !xcb_connection_has_error(c_); }
  // Keeps the picture once this client is gone (as desktop programs that exit do).
  void retain() {
    retained_ = true;
    xcb_set_close_down_mode(c_, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
  }

 private:
  xcb_atom_t atom(const char* name) {
    auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name),
                                    nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }
  xcb_pixmap_t current() {
    auto* r = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, root_, names_[0], XCB_ATOM_PIXMAP, 0, 1), nullptr);
    xcb_pixmap_t p = XCB_NONE;
    if (r && r->format == 32 && xcb_get_property_value_length(r) == 4)
      std::memcpy(&p, xcb_get_property_value(r), 4);
    std::free(r);
    return p;
  }
  // Shows `pixmap` as the background (none: the server's black) and names it in the properties.
  void show(xcb_pixmap_t pixmap) {
    if (pixmap != XCB_NONE) {
      xcb_change_window_attributes(c_, root_, XCB_CW_BACK_PIXMAP, &pixmap);
      for (xcb_atom_t name : names_)
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, name, XCB_ATOM_PIXMAP, 32, 1,
                            &pixmap);
    } else {
      xcb_change_window_attributes(c_, root_, XCB_CW_BACK_PIXEL, &screen_->black_pixel);
      for (xcb_atom_t name : names_) xcb_delete_property(c_, root_, name);
    }
    xcb_clear_area(c_, 0, root_, 0, 0, 0, 0);
    sync();
  }
  // A round trip: the server has the picture before anyone looks.
  void sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

  xcb_connection_t* c_;
  xcb_screen_t* screen_ = nullptr;
  xcb_window_t root_ = XCB_NONE;
  xcb_atom_t names_[2] = {XCB_ATOM_NONE, XCB_ATOM_NONE};
  xcb_pixmap_t pixmap_ = XCB_NONE;
  xcb_pixmap_t previous_ = XCB_NONE;
  bool retained_ = false;
};

}  // namespace orvixel::test
