#pragma once

#include <QProcess>
#include <QStringList>

#include "platform/ui/X11.h"
#include "tests/support/Eventually.h"

#include <xcb/xcb.h>

namespace orvixel::test {

// Reads window properties the way another program sees them, through xprop.
inline QString xprop(const QStringList& args) {
  QProcess p;
  p.start("xprop", args);
  p.waitForFinished(5000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString windowState(WId window) {
  return xprop({"-id", QString::number(window), "_NET_WM_STATE"});
}

// Client windows from bottom to top, as the window manager stacks them.
inline QList<WId> clientStacking() {
  const QString out = xprop({"-root", "_NET_CLIENT_LIST_STACKING"});
  QList<WId> ids;
  const int hash = out.indexOf('#');
  if (hash < 0) return ids;
  for (const QString& part : out.mid(hash + 1).split(',', Qt::SkipEmptyParts))
    ids << part.trimmed().toULongLong(nullptr, 16);
  return ids;
}

// The root's children from bottom to top, as the X server stacks them.
inline QList<WId> serverStacking() {
  QList<WId> ids;
  xcb_connection_t* c = x11::connection();
  if (!c) return ids;
  x11::Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(c, xcb_query_tree(c, x11::rootWindow()), nullptr));
  if (!tree) return ids;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) ids << children[i];
  return ids;
}

// The child of the root that holds `window` (its frame, when a window manager framed it).
inline WId topLevelOf(WId window) {
  xcb_connection_t* c = x11::connection();
  const xcb_window_t root = x11::rootWindow();
  xcb_window_t current = xcb_window_t(window);
  for (int depth = 0; c && depth < 16; ++depth) {
    x11::Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr));
    if (!tree || tree->parent == root || tree->parent == XCB_NONE) break;
    current = tree->parent;
  }
  return current;
}

// The innermost window under the pointer as the X server sees it: the one its next button press
// goes to while nothing grabs the pointer. 0 when the query fails.
inline WId windowUnderPointer() {
  xcb_connection_t* c = x11::connection();
  if (!c) return 0;
  xcb_window_t current = x11::rootWindow();
  for (int depth = 0; depth < 16; ++depth) {
    x11::Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, current), nullptr));
    if (!pointer) return 0;
    if (pointer->child == XCB_NONE) break;
    current = pointer->child;
  }
  return current;
}

// The window the window manager reports active (_NET_ACTIVE_WINDOW), 0 when none.
inline WId activeWindow() {
  const QString out = xprop({"-root", "_NET_ACTIVE_WINDOW"});
  const int hash = out.indexOf('#');
  return hash < 0 ? 0 : out.mid(hash + 1).trimmed().toULongLong(nullptr, 16);
}

}  // namespace orvixel::test
