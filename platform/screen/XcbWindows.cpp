/*
 * Reads the state of the screen from the X server: the root's children in stacking order, the
 * clients inside them, the background pixmap and the displays. The snapshot from readTopLevels is
 * passed to readWindows, which finds the client within each frame through managedClients and
 * topLevelsOf, then adds the properties from readClientProps. Requests about many windows are sent
 * as a batch before the first reply is read, so the wait does not grow by a round trip per window.
 * Windows can vanish between two requests, so a missing reply means a skipped entry or default
 * values rather than an error.
 */
#include "platform/screen/XcbProperty.h"
#include "platform/screen/XcbScreenSourceImpl.h"

#include <xcb/randr.h>

#include <QSet>

#include <algorithm>

namespace orvixel::xcb {
namespace {

// Bounds on lists another client controls, so a hostile or broken one cannot make us allocate
// without end.
constexpr uint32_t kMaxWindows = 16384;
constexpr uint32_t kMaxAtoms = 64;
// Limits the climb in topLevelsOf to eight rounds: a window eight levels below the root is still
// resolved, one at nine is left out.
constexpr int kMaxDepth = 8;

// A window that is gone gives an empty list and leaves *parent untouched. The order is the
// server's, bottom to top, which readTopLevels passes on.
std::vector<xcb_window_t> children(const Connection& x, xcb_window_t window,
                                   xcb_window_t* parent = nullptr) {
  auto tree = reply(x.c, xcb_query_tree_reply, xcb_query_tree(x.c, window));
  if (!tree) return {};
  if (parent) *parent = tree->parent;
  const int n = std::min<int>(xcb_query_tree_children_length(tree.get()), int(kMaxWindows));
  const xcb_window_t* kids = xcb_query_tree_children(tree.get());
  return std::vector<xcb_window_t>(kids, kids + n);
}

// These defaults stand for a client that lacks a property or has vanished: no process id, normal
// layer, fully opaque, not hidden.
struct ClientProps {
  int32_t pid = 0;
  int layer = windowlayer::kNormal;
  double opacity = 1.0;
  bool hidden = false;
};

// XCB_ATOM_NONE is never a match, otherwise a client listing a zero atom would seem to carry an
// atom we don't have.
bool contains(const std::optional<std::vector<uint32_t>>& atoms, xcb_atom_t atom) {
  return atoms && atom != XCB_ATOM_NONE &&
         std::find(atoms->begin(), atoms->end(), atom) != atoms->end();
}

// Reads the window-manager properties of many clients with one round of requests.
std::vector<ClientProps> readClientProps(const Connection& x,
                                         const std::vector<xcb_window_t>& clients) {
  const PropertyShape pidShape{XCB_ATOM_CARDINAL, 1, 1};
  const PropertyShape atomShape{XCB_ATOM_ATOM, 0, kMaxAtoms, true};
  const PropertyShape opacityShape{XCB_ATOM_CARDINAL, 1, 1};
  struct Cookies {
    xcb_get_property_cookie_t pid, type, state, opacity;
  };
  std::vector<Cookies> cookies;
  cookies.reserve(clients.size());
  // All requests go out before the loop below blocks on the first reply: 50 clients mean 200
  // requests but roughly one round trip of waiting.
  for (xcb_window_t w : clients)
    cookies.push_back({requestProperty(x.c, w, x.atoms.wmPid, pidShape),
                       requestProperty(x.c, w, x.atoms.wmWindowType, atomShape),
                       requestProperty(x.c, w, x.atoms.wmState, atomShape),
                       requestProperty(x.c, w, x.atoms.opacity, opacityShape)});
  std::vector<ClientProps> out(clients.size());
  for (size_t i = 0; i < clients.size(); ++i) {
    auto pid = items32(reply(x.c, xcb_get_property_reply, cookies[i].pid).get(), pidShape);
    auto type = items32(reply(x.c, xcb_get_property_reply, cookies[i].type).get(), atomShape);
    auto state = items32(reply(x.c, xcb_get_property_reply, cookies[i].state).get(), atomShape);
    auto opacity =
        items32(reply(x.c, xcb_get_property_reply, cookies[i].opacity).get(), opacityShape);
    ClientProps& p = out[i];
    // A value above INT32_MAX would turn negative in the cast (4294967295 into -1), so it leaves
    // the pid at 0.
    if (pid && (*pid)[0] <= uint32_t(INT32_MAX)) p.pid = int32_t((*pid)[0]);
    // The property spans the whole 32-bit range: 4294967295 gives 1.0 and 2147483647 about 0.5.
    if (opacity) p.opacity = double((*opacity)[0]) / double(UINT32_MAX);
    // The first match wins, so the window type outranks the state: a dock that also asks to be
    // above stays in the dock layer.
    if (contains(type, x.atoms.typeDesktop))
      p.layer = windowlayer::kDesktop;
    else if (contains(type, x.atoms.typeDock))
      p.layer = windowlayer::kDock;
    else if (contains(state, x.atoms.stateAbove))
      p.layer = windowlayer::kAbove;
    else if (contains(state, x.atoms.stateBelow))
      p.layer = windowlayer::kBelow;
    p.hidden = contains(state, x.atoms.stateHidden);
  }
  return out;
}

// The window-manager clients (from _NET_CLIENT_LIST) by the root child that frames them.
QHash<xcb_window_t, xcb_window_t> managedClients(const Connection& x) {
  const PropertyShape shape{XCB_ATOM_WINDOW, 0, kMaxWindows, true};
  auto list = items32(
      reply(x.c, xcb_get_property_reply, requestProperty(x.c, x.root, x.atoms.clientList, shape))
          .get(),
      shape);
  QHash<xcb_window_t, xcb_window_t> byFrame;
  if (!list) return byFrame;
  const auto frames = topLevelsOf(x, *list);
  // Turns client-to-frame into frame-to-client, the direction readWindows looks up. A client that
  // sits directly under the root is its own frame.
  for (auto it = frames.begin(); it != frames.end(); ++it) byFrame.insert(it.value(), it.key());
  return byFrame;
}

}  // namespace

std::vector<TopLevel> readTopLevels(const Connection& x) {
  const auto kids = children(x, x.root);
  std::vector<xcb_get_window_attributes_cookie_t> attrCookies;
  std::vector<xcb_get_geometry_cookie_t> geoCookies;
  attrCookies.reserve(kids.size());
  geoCookies.reserve(kids.size());
  for (xcb_window_t w : kids) {
    attrCookies.push_back(xcb_get_window_attributes(x.c, w));
    geoCookies.push_back(xcb_get_geometry(x.c, w));
  }
  std::vector<TopLevel> tops;
  tops.reserve(kids.size());
  for (size_t i = 0; i < kids.size(); ++i) {
    // Both replies are collected before either is tested, so that skipping a window leaves no
    // reply unread on the connection.
    auto attr = reply(x.c, xcb_get_window_attributes_reply, attrCookies[i]);
    auto geo = reply(x.c, xcb_get_geometry_reply, geoCookies[i]);
    if (!attr || !geo) continue;  // destroyed meanwhile
    TopLevel t;
    t.id = kids[i];
    t.border = geo->border_width;
    // X reports the size without the border but the position of the border's outer corner, so only
    // the size grows: 800 wide with a border of 2 becomes 804.
    t.rect = QRect(geo->x, geo->y, geo->width + 2 * geo->border_width,
                   geo->height + 2 * geo->border_width);
    t.depth = geo->depth;
    t.viewable = attr->map_state == XCB_MAP_STATE_VIEWABLE;
    t.overrideRedirect = attr->override_redirect;
    t.inputOutput = attr->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
    tops.push_back(t);
  }
  return tops;
}

QHash<xcb_window_t, xcb_window_t> topLevelsOf(const Connection& x,
                                              const std::vector<xcb_window_t>& windows) {
  QHash<xcb_window_t, xcb_window_t> result;
  // Walk every window up to the root, one level per round, all windows of a round at once.
  std::vector<std::pair<xcb_window_t, xcb_window_t>> walking;  // (asked, current)
  for (xcb_window_t w : windows)
    if (w == x.root)
      result.insert(w, w);
    else
      walking.push_back({w, w});
  // The asked window stays fixed while the current one climbs. For client C in frame F, round one
  // finds parent F and round two finds that F's parent is the root, giving C to F. A root child
  // maps to itself in the first round.
  for (int depth = 0; depth < kMaxDepth && !walking.empty(); ++depth) {
    std::vector<xcb_query_tree_cookie_t> cookies;
    cookies.reserve(walking.size());
    for (const auto& [asked, current] : walking) cookies.push_back(xcb_query_tree(x.c, current));
    std::vector<std::pair<xcb_window_t, xcb_window_t>> next;
    for (size_t i = 0; i < walking.size(); ++i) {
      auto tree = reply(x.c, xcb_query_tree_reply, cookies[i]);
      if (!tree || tree->parent == XCB_WINDOW_NONE) continue;  // gone
      if (tree->parent == x.root)
        result.insert(walking[i].first, walking[i].second);
      else
        next.push_back({walking[i].first, tree->parent});
    }
    walking = std::move(next);
  }
  return result;
}

std::optional<Background> readBackground(const Connection& x) {
  const PropertyShape shape{XCB_ATOM_PIXMAP, 1, 1};
  // The second property is consulted only when the first gives no usable pixmap.
  for (xcb_atom_t atom : {x.atoms.rootPixmap, x.atoms.esetrootPixmap}) {
    if (atom == XCB_ATOM_NONE) continue;
    auto value = items32(
        reply(x.c, xcb_get_property_reply, requestProperty(x.c, x.root, atom, shape)).get(), shape);
    if (!value || (*value)[0] == 0) continue;
    // The pixmap may have been freed by the program that set it: ask the server.
    auto geo = reply(x.c, xcb_get_geometry_reply, xcb_get_geometry(x.c, (*value)[0]));
    // A pixmap of another depth than the root's is passed over, as its pixels would not be laid
    // out like the root's.
    if (!geo || geo->depth != x.screen->root_depth) continue;
    return Background{(*value)[0], QRect(0, 0, geo->width, geo->height)};
  }
  return std::nullopt;
}

QList<DisplayInfo> readDisplays(const Connection& x) {
  QList<DisplayInfo> out;
  if (x.randr) {
    auto monitors =
        reply(x.c, xcb_randr_get_monitors_reply, xcb_randr_get_monitors(x.c, x.root, 1));
    if (monitors) {
      std::vector<std::pair<DisplayInfo, xcb_get_atom_name_cookie_t>> pending;
      std::optional<uint32_t> primary;
      for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
           xcb_randr_monitor_info_next(&it)) {
        const auto* m = it.data;
        DisplayInfo d;
        const int outputs = xcb_randr_monitor_info_outputs_length(m);
        // Monitors drawn on an output are named by it; a virtual monitor without one by its name.
        d.id = outputs > 0 ? xcb_randr_monitor_info_outputs(m)[0] : m->name;
        d.frame = QRect(m->x, m->y, m->width, m->height);
        if (m->primary && !primary) primary = d.id;  // the first, should several claim it
        // The name is only requested here; the replies are read in the loop below, once all
        // monitors have been asked about.
        pending.push_back({d, xcb_get_atom_name(x.c, m->name)});
      }
      for (auto& [d, cookie] : pending) {
        auto name = reply(x.c, xcb_get_atom_name_reply, cookie);
        if (name)
          d.name = QString::fromUtf8(xcb_get_atom_name_name(name.get()),
                                     xcb_get_atom_name_name_length(name.get()));
        // A monitor whose name could not be read still counts, with an empty name, but one without
        // an id or an area is dropped.
        if (d.id != 0 && !d.frame.isEmpty()) out.push_back(d);
      }
      // The primary monitor first, as the program's display list expects.
      auto found = std::find_if(out.begin(), out.end(), [&](auto& d) { return d.id == primary; });
      // Rotating keeps the others in order: A, B, C with C primary becomes C, A, B. With no
      // primary, nothing matches and the server's order stays.
      if (found != out.end()) std::rotate(out.begin(), found, found + 1);
    }
  }
  // Reached without RandR 1.5, and also when the monitor query failed or gave no usable monitor.
  if (out.isEmpty() && x.screen) {
    DisplayInfo d;
    d.id = x.root;  // without RandR the one screen is named by its root window
    d.name = QStringLiteral("screen");
    d.frame = x.rootRect();
    out.push_back(d);
  }
  return out;
}

// The vectors shown, clients and props run in parallel, so one index must mean the same window in
// all three; hidden windows are therefore skipped only in the last loop.
QList<WindowEntry> readWindows(const Connection& x, const std::vector<TopLevel>& tops) {
  const auto managed = managedClients(x);
  std::vector<const TopLevel*> shown;
  std::vector<xcb_window_t> clients;
  for (const auto& t : tops) {
    if (!t.viewable || !t.inputOutput) continue;
    shown.push_back(&t);
    // A framed window is named by the client inside; anything else (menus, overlays, windows
    // without a window manager) by itself.
    clients.push_back(managed.value(t.id, t.id));
  }
  const auto props = readClientProps(x, clients);
  QList<WindowEntry> out;
  // tops is stacked bottom first, so counting down puts the frontmost window first. The test comes
  // before the decrement, which keeps the unsigned index from wrapping when nothing is shown.
  for (size_t i = shown.size(); i-- > 0;) {  // front to back
    if (props[i].hidden) continue;
    WindowEntry w;
    w.id = clients[i];
    w.frameId = shown[i]->id;
    w.frame = shown[i]->rect;
    // No window manager places an override-redirect window, so its own type and state properties
    // don't decide its layer.
    w.layer = shown[i]->overrideRedirect ? windowlayer::kUnmanaged : props[i].layer;
    w.pid = props[i].pid;
    w.opacity = props[i].opacity;
    out.push_back(w);
  }
  return out;
}

}  // namespace orvixel::xcb
