#pragma once

#include <QRectF>
#include <QString>

#include <optional>
#include <variant>

namespace orvixel {

enum class SelectionMode { area, window };

// The answer of one selection. Rectangles are in global points: origin at the bottom-left corner
// of the primary display, y growing upwards.
struct SelectionResult {
  struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };
  // An area dragged or clicked on one display. `globalRect` lies inside `screenFrame` and its
  // edges sit on whole device pixels of that display.
  struct Area {
    quint32 displayID = 0;
    QRectF screenFrame;
    QRectF globalRect;
    friend bool operator==(const Area&, const Area&) = default;
  };
  // The window picked in window mode, by its window-system identifier.
  struct Window {
    quint32 windowID = 0;
    friend bool operator==(const Window&, const Window&) = default;
  };

  std::variant<Cancelled, Area, Window> value;

  static SelectionResult cancelled() { return {Cancelled{}}; }
  static SelectionResult area(quint32 displayID, QRectF screenFrame, QRectF globalRect) {
    return {Area{displayID, screenFrame, globalRect}};
  }
  static SelectionResult window(quint32 windowID) { return {Window{windowID}}; }

  bool isCancelled() const { return std::holds_alternative<Cancelled>(value); }
  const Area* asArea() const { return std::get_if<Area>(&value); }
  const Window* asWindow() const { return std::get_if<Window>(&value); }

  friend bool operator==(const SelectionResult&, const SelectionResult&) = default;
};

// The context of a recording or scrolling-capture pick: the result offered again under Return,
// and the verb of the hint ("record", "capture").
struct SelectionRecordingPick {
  std::optional<SelectionResult> previous;
  QString verb;
};

// For test output and log lines.
QString describe(const SelectionResult& result);

}  // namespace orvixel
