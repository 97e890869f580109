#pragma once

#include "platform/screen/X11Connection.h"
#include "platform/screen/XcbReply.h"

#include <QByteArray>

#include <cstdint>

namespace orvixel::x11 {

// The root window of the default screen (0 without X11).
uint32_t rootWindow();
// The atom of `name`, interned once per name (0 without X11).
uint32_t atom(const char* name);

// Owns a malloc'ed xcb reply.
using xcb::Reply;

// The atoms of a window's _NET_WM_STATE.
QList<uint32_t> netWmState(uint32_t window);
// Adds or removes one atom of an unmapped window's _NET_WM_STATE (the window manager reads it when
// the window is mapped).
void setNetWmStateProperty(uint32_t window, uint32_t state, bool on);
// Makes an unmapped window the leader of a window group of its own (WM_HINTS), keeping its other
// hints.
void setOwnWindowGroup(uint32_t window);
// Asks the window manager to add or remove a state of a mapped window.
void requestNetWmState(uint32_t window, uint32_t state, bool on);
// Asks the window manager to show a mapped window on every workspace.
void requestAllDesktops(uint32_t window);
void flush();

}  // namespace orvixel::x11
