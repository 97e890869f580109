#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <vector>

namespace orvixel {

// The camera bubble's pictures, made with plain loops over the bubble's few pixels: a camera
// picture arrives thirty times a second, and the painter's own image operations hand every
// blend taller than a few dozen rows to helper threads, whose waking costs more than the work.
//
// What stays the same from picture to picture is made once per size and shape: the ground of
// the whole view (clear around the bubble, the shadow when there is one, black inside), and,
// over the bubble, what lies on top of or under each picture pixel (the border, the outline's
// antialiased edge).
struct BubbleLayers {
  // `view` and `bubble` (inside it) in device pixels; `radius` of the outline's corners. The
  // images come in `format`: premultiplied for a translucent window, RGB32 for an opaque one
  // (the same bytes), so that the window takes them as plain copies.
  BubbleLayers(QSize view, QRect bubble, double radius, bool round, bool shadow,
               QImage::Format format);

  // The bubble's pixels for a camera picture (fitted as fitBubblePicture does, in the same
  // pass); a null picture shows black.
  QImage compose(const QImage& picture) const;

  QSize view;
  QRect bubble;
  bool round;
  QImage::Format format;
  QImage ground;  // the whole view
  QImage base;    // over the bubble: the border, and the ground where the outline fades
  QImage share;   // over the bubble: how much of each picture pixel shows, 0…255
  // Per row of the bubble: where the picture shows at all, and the run inside it where it shows
  // alone (nothing over it, nothing of the ground under it). Outside the first, the row is `base`.
  struct Span {
    int shownFrom = 0, shownTo = 0;
    int solidFrom = 0, solidTo = 0;
  };
  std::vector<Span> spans;
};

// A camera picture as a bubble of `pixels` shows it: the middle part that fills it with the
// aspect ratio kept (aspect fill), scaled to it (halved while twice as large, then bilinear),
// flipped left to right like a mirror. Opaque, premultiplied; laid into `layers` when given.
QImage fitBubblePicture(const QImage& picture, QSize pixels, const BubbleLayers* layers = nullptr);

}  // namespace orvixel
