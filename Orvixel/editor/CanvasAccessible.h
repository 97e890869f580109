#pragma once

namespace orvixel {

// Registers (once) the accessibility interface that describes an editor canvas as an image with
// one static-text child per annotation.
void installCanvasAccessibility();

}  // namespace orvixel
