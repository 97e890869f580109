#pragma once

#include <QRectF>

#include <cstdint>

namespace orvixel {

// What a recording captures.
struct RecordingTarget {
  enum class Kind { display, area, window };
  Kind kind = Kind::display;
  uint32_t display = 0;  // display and area
  QRectF local;          // area: points from the display's top-left corner, y downwards
  uint32_t window = 0;   // window: a window number

  static RecordingTarget ofDisplay(uint32_t d) { return {Kind::display, d, {}, 0}; }
  static RecordingTarget ofArea(uint32_t d, QRectF local) { return {Kind::area, d, local, 0}; }
  static RecordingTarget ofWindow(uint32_t w) { return {Kind::window, 0, {}, w}; }
};

}  // namespace orvixel
