/*
 * Opens an X connection and prepares it for one of two roles: receiving root window events, or
 * making requests with the shared-memory, Composite and XFixes extensions. connect() returns an
 * object even on failure, with the fields of the later steps left unset, so callers must check it
 * first. The screen comes before the rest, because the event selection needs the root window, and
 * RandR is probed before its events are selected.
 */
#include "platform/screen/XcbProperty.h"
#include "platform/screen/XcbScreenSourceImpl.h"

#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace orvixel::xcb {
namespace {

Atoms internAtoms(xcb_connection_t* c) {
  // The order must match the fields of Atoms, as the values are copied over it as raw bytes. The
  // assertion below compares sizes only, so two swapped names would still compile.
  static const char* const names[] = {"_NET_CLIENT_LIST",
                                      "_NET_WM_PID",
                                      "_NET_WM_WINDOW_TYPE",
                                      "_NET_WM_WINDOW_TYPE_DESKTOP",
                                      "_NET_WM_WINDOW_TYPE_DOCK",
                                      "_NET_WM_STATE",
                                      "_NET_WM_STATE_ABOVE",
                                      "_NET_WM_STATE_BELOW",
                                      "_NET_WM_STATE_HIDDEN",
                                      "_NET_WM_WINDOW_OPACITY",
                                      "WM_STATE",
                                      "_XROOTPMAP_ID",
                                      "ESETROOT_PMAP_ID",
                                      "_NET_ACTIVE_WINDOW",
                                      "_NET_CURRENT_DESKTOP",
                                      "_GTK_FRAME_EXTENTS"};
  constexpr size_t n = sizeof(names) / sizeof(names[0]);
  static_assert(n * sizeof(xcb_atom_t) == sizeof(Atoms));
  // All requests go out before the first reply is read, so 16 names cost about one round trip
  // instead of 16.
  xcb_intern_atom_cookie_t cookies[n];
  for (size_t i = 0; i < n; ++i)
    cookies[i] = xcb_intern_atom(c, 0, uint16_t(std::strlen(names[i])), names[i]);
  xcb_atom_t values[n];
  for (size_t i = 0; i < n; ++i) {
    auto r = reply(c, xcb_intern_atom_reply, cookies[i]);
    // A failed reply leaves this one atom as none and the others usable.
    values[i] = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  }
  Atoms atoms;
  std::memcpy(&atoms, values, sizeof atoms);
  return atoms;
}

bool setUpShm(xcb_connection_t* c) {
  const auto* ext = xcb_get_extension_data(c, &xcb_shm_id);
  if (!ext || !ext->present) return false;
  return bool(reply(c, xcb_shm_query_version_reply, xcb_shm_query_version(c)));
}

bool setUpComposite(const Connection& x) {
  const auto* ext = xcb_get_extension_data(x.c, &xcb_composite_id);
  if (!ext || !ext->present) return false;
  // 0.4 passes on its minor number and 1.0 on its major; 0.1 is refused.
  auto v = reply(x.c, xcb_composite_query_version_reply, xcb_composite_query_version(x.c, 0, 4));
  // Version 0.2 names window pixmaps; which windows are redirected is XcbRedirects' choice.
  return v && (v->major_version > 0 || v->minor_version >= 2);
}

bool setUpXfixes(xcb_connection_t* c) {
  const auto* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
  if (!ext || !ext->present) return false;
  return bool(reply(c, xcb_xfixes_query_version_reply, xcb_xfixes_query_version(c, 4, 0)));
}

bool setUpRandr(Connection& x) {
  const auto* ext = xcb_get_extension_data(x.c, &xcb_randr_id);
  if (!ext || !ext->present) return false;
  auto v = reply(x.c, xcb_randr_query_version_reply, xcb_randr_query_version(x.c, 1, 5));
  if (!v || (v->major_version == 1 && v->minor_version < 5)) return false;
  // The server assigns event codes at run time, so RandR events can only be recognised relative to
  // this base.
  x.randrFirstEvent = ext->first_event;
  return true;
}

void selectEvents(const Connection& x) {
  if (x.randr)
    xcb_randr_select_input(x.c, x.root,
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                               XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
  // Root property changes tell us about the active window, the workspace and the background;
  // its children's creation, reparenting and destruction keep the redirections current.
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  // The mask belongs to this connection alone, so request connections do not queue these events.
  xcb_change_window_attributes(x.c, x.root, XCB_CW_EVENT_MASK, &mask);
}

}  // namespace

std::unique_ptr<Connection> connect(const char* display, Role role) {
  auto x = std::make_unique<Connection>();
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(display, &screenNumber);
  // Set before the error check, since even a failed connection has to be released with
  // xcb_disconnect.
  x->hold = std::shared_ptr<xcb_connection_t>(c, [](xcb_connection_t* p) { xcb_disconnect(p); });
  x->c = c;
  x->display = display ? display : "";
  if (xcb_connection_has_error(c)) return x;
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  // With two screens, number 1 takes one step and leaves rem at 1; number 2 would run out and
  // return below.
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) return x;
  x->screen = it.data;
  x->root = it.data->root;
  x->atoms = internAtoms(c);
  // The selection is per screen: screen 0 gives _NET_WM_CM_S0.
  x->compositorSelection = internAtom(c, ("_NET_WM_CM_S" + std::to_string(screenNumber)).c_str());
  x->randr = setUpRandr(*x);
  if (role == Role::Events) {
    selectEvents(*x);
  } else {
    x->shm = setUpShm(c);
    x->composite = setUpComposite(*x);
    x->xfixes = setUpXfixes(c);
    x->pool = std::make_shared<ShmPool>(x->hold);
  }
  xcb_flush(c);
  return x;
}

// Frees only events already read into the queue; it does not read from the socket, so later ones
// can still arrive.
void dropQueuedEvents(const Connection& x) {
  if (!x.c) return;
  while (xcb_generic_event_t* e = xcb_poll_for_queued_event(x.c)) std::free(e);
}

}  // namespace orvixel::xcb
