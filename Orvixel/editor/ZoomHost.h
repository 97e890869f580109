#pragma once

namespace orvixel {

// What the canvas needs of whatever shows it: how many screen points one of its view points
// takes. The editor window's scroll area reports its magnification; a host without zoom (the
// inline overlay) uses FixedZoom. Values at or below 0.01 count as 0.01.
class ZoomHost {
 public:
  virtual ~ZoomHost() = default;
  virtual double magnification() const = 0;
};

class FixedZoom final : public ZoomHost {
 public:
  double magnification() const override { return 1.0; }
};

}  // namespace orvixel
