#pragma once

#include <QPoint>

#include <memory>
#include <vector>

namespace orvixel {

// Synthetic pointer input for auto-scrolling: moving the pointer and turning the wheel under it,
// as if the user did. Main thread.
class SyntheticPointer {
 public:
  virtual ~SyntheticPointer() = default;
  // Moves the pointer to `xPixel` (root-window pixels); false when nothing could be posted.
  virtual bool moveTo(QPoint xPixel) = 0;
  // Scrolls the content under the pointer by about `pixels` (positive: towards its end, as a
  // wheel turned towards the user); false when nothing could be posted.
  virtual bool scroll(int pixels) = 0;
};

// Over the XTest extension. X wheels move in clicks, not pixels: a toolkit scrolls about three
// lines per click, so a distance becomes that many clicks of kPixelsPerClick, at least one.
class XTestPointer : public SyntheticPointer {
 public:
  static constexpr int kPixelsPerClick = 50;

  bool moveTo(QPoint xPixel) override;
  bool scroll(int pixels) override;
  // The clicks that stand for a distance (negative: up).
  static int clicksFor(int pixels);
};

// Records what would have been posted (tests).
class FakeSyntheticPointer : public SyntheticPointer {
 public:
  bool moveTo(QPoint xPixel) override {
    moves.push_back(xPixel);
    return true;
  }
  bool scroll(int pixels) override {
    scrolls.push_back(pixels);
    return true;
  }
  std::vector<QPoint> moves;
  std::vector<int> scrolls;
};

SyntheticPointer& syntheticPointer();
std::unique_ptr<SyntheticPointer> setSyntheticPointer(std::unique_ptr<SyntheticPointer> pointer);

}  // namespace orvixel
