#pragma once

// Internals of the X11 screen layer; not for use outside platform/screen.

#include "platform/screen/XcbScreenSourceImpl.h"

#include <QSet>

#include <xcb/xcb.h>

namespace orvixel::xcb {

// Keeps the pixels of other clients' top-level windows off-screen (automatic Composite
// redirection, one root child at a time), so the pixels beneath a window can be read back while
// the server still draws the screen as usual. Windows made on Qt's connection, our own unmanaged
// panels, are left alone: the server would otherwise allocate and fill a screen-sized pixmap
// each time a full-screen panel is mapped. (Our managed windows sit in the window manager's
// frames, which are redirected.) The redirections belong to the requests connection and last
// as long as it does.
class Redirects {
 public:
  // `ownIds`: the connection whose windows stay as they are (null: none).
  Redirects(const Connection& requests, xcb_connection_t* ownIds);

  // Redirects the root's present children; notifications from then on keep the set current
  // (the events connection selects the root's substructure before this is called).
  void start();
  // A notification from the events connection: new, reparented and destroyed root children.
  void handle(const xcb_generic_event_t* event);

  bool isOwn(xcb_window_t window) const {
    return ownMask_ != 0 && (window & ~ownMask_) == ownBase_;
  }
  bool redirected(xcb_window_t window) const { return redirected_.contains(window); }

 private:
  void redirect(xcb_window_t window);
  void release(xcb_window_t window);

  const Connection& x_;
  uint32_t ownBase_ = 0;
  uint32_t ownMask_ = 0;
  QSet<xcb_window_t> redirected_;
};

}  // namespace orvixel::xcb
