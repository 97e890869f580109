#pragma once

#include <QImage>

namespace orvixel {

// Lays a soft shadow around a captured window image: blur 40 × scale pixels, a free margin of
// ⌊1.5 × blur⌋ on every side, the shadow black at 50 % opacity and 20 × scale pixels lower than
// the image, which sits in the middle at its own size. Returns the input unchanged when it cannot
// draw. Any thread.
QImage addDropShadow(const QImage& image, double scale);

}  // namespace orvixel
