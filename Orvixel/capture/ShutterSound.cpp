/*
 * Resolves a shutter choice to a theme sound and plays it. The table is filtered against the
 * player's sounds when built, so lookups need no further check.
 */
#include "Orvixel/capture/ShutterSound.h"

#include "Orvixel/core/Prefs.h"
#include "platform/defaults/Defaults.h"
#include "platform/sound/SoundPlayer.h"

namespace orvixel {

const QHash<QString, QString>& shutterSounds() {
  static const QHash<QString, QString> table = [] {
    const std::pair<const char*, const char*> source[] = {
        {"default", "screen-capture"},
        {"soft", "audio-volume-change"},
        {"classic", "camera-shutter"},
    };
    QHash<QString, QString> sounds;
    for (const auto& [choice, name] : source) {
      const QString sound = QString::fromLatin1(name);
      if (soundPlayer().hasSound(sound)) sounds.insert(QString::fromLatin1(choice), sound);
    }
    return sounds;
  }();
  return table;
}

void playShutterSound(const std::optional<QString>& choice) {
  QString wanted;
  if (choice) {
    wanted = *choice;
  } else {
    // The setting mutes only calls without a choice; an explicit choice plays even while it is
    // off.
    if (!defaults().boolValue(key::captureSound)) return;
    wanted = defaults().stringValue(key::shutterSound);
  }
  const auto& sounds = shutterSounds();
  auto it = sounds.find(wanted);
  if (it == sounds.end()) it = sounds.find(QStringLiteral("default"));
  // "default" is filtered like the others, so it can be absent too; then nothing plays.
  if (it == sounds.end()) return;
  soundPlayer().restart(*it);
}

}  // namespace orvixel
