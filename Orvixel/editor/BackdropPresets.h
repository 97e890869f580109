#pragma once

#include "Orvixel/editor/Backdrop.h"

#include <QByteArray>
#include <QString>

#include <map>

namespace orvixel {

using BackdropPresets = std::map<QString, Backdrop>;

// The presets stored as one JSON object of name → backdrop. Entries are read one by one: a
// broken entry is skipped and logged, so that one bad preset never costs the others (which the
// next save would otherwise erase). Anything but an object gives no presets.
BackdropPresets decodeBackdropPresets(const QByteArray& json);
// Throws JsonEncodeError for a backdrop holding a number JSON cannot.
QByteArray encodeBackdropPresets(const BackdropPresets& presets);

// The presets under `backdropPresets` in the user defaults; none when there is no value.
BackdropPresets loadBackdropPresets();
// Replaces the stored presets; when they cannot be encoded the key is removed instead.
void saveBackdropPresets(const BackdropPresets& presets);

}  // namespace orvixel
