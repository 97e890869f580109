/*
 * Plays named event sounds through libcanberra and looks in the sound theme folders to tell
 * whether a name has a file. The two are independent: restart() does not consult hasSound(), it
 * leaves the lookup to the library. One Context per player owns the library handle and the
 * playback ids.
 */
#include "platform/sound/SoundPlayer.h"

#include "platform/core/ProcessWide.h"
#include "platform/log/Loggers.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <canberra.h>

namespace orvixel {
namespace {

ProcessWide<SoundPlayer>& instance() {
  static ProcessWide<SoundPlayer> player;
  return player;
}

QStringList soundFolders() {
  QStringList folders;
  for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
    folders << data + QStringLiteral("/sounds");
  return folders;
}

}  // namespace

struct CanberraSoundPlayer::Context {
  ca_context* context = nullptr;
  QHash<QString, uint32_t> ids;  // one playback id per sound, so a restart cancels only it

  ~Context() {
    if (context) ca_context_destroy(context);
  }
  uint32_t idOf(const QString& name) {
    auto it = ids.find(name);
    // Entries are never removed, so size + 1 is always unused: the first name gets 1, the second
    // 2, and a repeated name gets its old id back.
    if (it == ids.end()) it = ids.insert(name, static_cast<uint32_t>(ids.size() + 1));
    return *it;
  }
};

CanberraSoundPlayer::CanberraSoundPlayer() : context_(std::make_unique<Context>()) {
  if (ca_context_create(&context_->context) != CA_SUCCESS) {
    // A null context marks a player without sound; restart() then returns at once and the
    // destructor has nothing to destroy.
    context_->context = nullptr;
    return;
  }
  ca_context_change_props(context_->context, CA_PROP_APPLICATION_NAME, "Orvixel",
                          CA_PROP_APPLICATION_ID, "app.orvixel.Orvixel", nullptr);
}

// Defined here because unique_ptr needs the complete Context to delete it, and the header only
// declares that type.
CanberraSoundPlayer::~CanberraSoundPlayer() = default;

bool CanberraSoundPlayer::hasSound(const QString& name) const {
  static const QStringList kExtensions{QStringLiteral(".oga"), QStringLiteral(".ogg"),
                                       QStringLiteral(".wav")};
  for (const QString& folder : soundFolders()) {
    const QDir sounds(folder);
    // Every theme folder counts, not just the theme in use. A match looks like
    // sounds/freedesktop/stereo/complete.oga, and the first one ends the search.
    for (const QString& theme : sounds.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      for (const QString& ext : kExtensions) {
        if (QFileInfo::exists(sounds.filePath(theme + QStringLiteral("/stereo/") + name + ext)))
          return true;
      }
    }
  }
  return false;
}

void CanberraSoundPlayer::restart(const QString& name) {
  if (!context_->context) return;
  const uint32_t id = context_->idOf(name);
  // Cancelling comes first, because playing under the same id does not stop the earlier playback
  // and the two would overlap.
  ca_context_cancel(context_->context, id);
  // Kept in a variable so that the bytes behind constData() outlive the play call.
  const QByteArray event = name.toUtf8();
  const int result =
      ca_context_play(context_->context, id, CA_PROP_EVENT_ID, event.constData(), nullptr);
  if (result != CA_SUCCESS)
    Logger(kLogSubsystem, QStringLiteral("sound"))
        .debug(QStringLiteral("sound %1 not played: %2")
                   .arg(name, QString::fromUtf8(ca_strerror(result))));
}

SoundPlayer& soundPlayer() {
  return instance().get([] { return std::make_unique<CanberraSoundPlayer>(); });
}

std::unique_ptr<SoundPlayer> setSoundPlayer(std::unique_ptr<SoundPlayer> next) {
  return instance().exchange(std::move(next));
}

}  // namespace orvixel
