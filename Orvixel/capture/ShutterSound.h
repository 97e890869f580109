#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace orvixel {

// The shutter sounds by choice ("default", "soft", "classic") as sound-theme names; a choice
// whose sound the theme lacks is left out. Built once, at the first use.
const QHash<QString, QString>& shutterSounds();

// Plays the shutter: without a choice only while `captureSound` is on, the choice then being
// `shutterSound`; an unknown choice plays "default". A sound still playing restarts. Main thread.
void playShutterSound(const std::optional<QString>& choice = std::nullopt);

}  // namespace orvixel
