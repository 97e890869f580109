/*
 * Gives each text background and blur mode a fixed lowercase name; a text background outside the
 * listed cases reads as "none".
 */
#include "Orvixel/editor/Style.h"

namespace orvixel {

const char* caseName(TextBackground value) {
  switch (value) {
    case TextBackground::none:
      return "none";
    case TextBackground::solid:
      return "solid";
    case TextBackground::label:
      return "label";
  }
  return "none";
}

const char* caseName(BlurMode value) {
  return value == BlurMode::smooth ? "smooth" : "secure";
}

}  // namespace orvixel
