#include "platform/screen/XcbRedirects.h"

#include <xcb/composite.h>

namespace orvixel::xcb {

Redirects::Redirects(const Connection& requests, xcb_connection_t* ownIds) : x_(requests) {
  if (!ownIds) return;
  const xcb_setup_t* setup = xcb_get_setup(ownIds);
  ownBase_ = setup->resource_id_base;
  ownMask_ = setup->resource_id_mask;
}

void Redirects::start() {
  if (!x_.composite) return;
  auto tree = reply(x_.c, xcb_query_tree_reply, xcb_query_tree(x_.c, x_.root));
  if (!tree) return;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  for (int i = 0; i < count; ++i) redirect(children[i]);
  xcb_flush(x_.c);
}

void Redirects::handle(const xcb_generic_event_t* event) {
  if (!x_.composite) return;
  switch (event->response_type & 0x7f) {
    case XCB_CREATE_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event);
      if (e->parent == x_.root) redirect(e->window);
      break;
    }
    case XCB_REPARENT_NOTIFY: {
      // A window manager takes a new window into its frame (redirected on its own), and gives
      // windows back to the root when it lets them go.
      const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
      if (e->parent == x_.root)
        redirect(e->window);
      else
        release(e->window);
      break;
    }
    case XCB_DESTROY_NOTIFY:
      // The server ends the redirection of a destroyed window by itself.
      redirected_.remove(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
      return;
    default:
      return;
  }
  xcb_flush(x_.c);
}

void Redirects::redirect(xcb_window_t window) {
  if (isOwn(window) || redirected_.contains(window)) return;
  // An error (the window went meanwhile) lands among the requests connection's dropped events.
  xcb_composite_redirect_window(x_.c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
  redirected_.insert(window);
}

void Redirects::release(xcb_window_t window) {
  if (!redirected_.remove(window)) return;
  xcb_composite_unredirect_window(x_.c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
}

}  // namespace orvixel::xcb
