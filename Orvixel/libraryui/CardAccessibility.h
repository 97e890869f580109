#pragma once

namespace orvixel {

// Makes the painted controls of the cards (corner buttons, pills, the retry button) reachable by
// assistive technology: each is an accessible button named by its label, with a press action,
// marked unavailable while it would not react. Installed once, before the first card shows.
void installCardAccessibility();

}  // namespace orvixel
