#pragma once

#include "Orvixel/core/Prefs.h"

#include <QSize>

namespace orvixel::quickaccess {

// Readers of the options the cards obey, read at the moment of use.
bool panelOnMainScreen();  // `overlayDisplay` is "main"
int autoCloseSeconds();    // `overlayAutoCloseSeconds`
bool autoCloseSaves();     // `autoCloseAction` is "save"
bool closeAfterDrag();     // `closeAfterDrag`
bool boolSetting(const char* key);
int sizeStep();  // `overlaySize`

// The card size in points for a size step: 220 × 140 scaled by [0.7, 0.85, 1.0, 1.2, 1.4] at the
// step clamped to 0…4, each side rounded half away from zero.
QSize cardSize(int step);

// Whether a corner puts the cards against the left edge.
bool isLeftCorner(OverlayCorner corner);

}  // namespace orvixel::quickaccess
