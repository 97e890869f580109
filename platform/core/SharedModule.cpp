/*
 * Finds shared modules on disk, opens them with the dynamic loader and decides how long they stay
 * loaded. An opening passes its outcome, entry or error text, along as a SharedModule value.
 * LazySharedModule runs its opener once and keeps that value, while IdleSharedModule counts its
 * users under a mutex and times a close when the count falls to zero. Both keep their data in a
 * shared State, so queued work never needs the holder itself.
 */
#include "platform/core/SharedModule.h"

#include "platform/core/Tasks.h"
#include "platform/log/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <optional>

#include <dlfcn.h>

namespace orvixel {

QStringList sharedModuleFolders() {
  QStringList folders;
  // Asking /proc works before an application object exists; if the link can't be read, only the
  // build folder is left to search.
  const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
  if (!exe.isEmpty()) {
    const QDir dir = QFileInfo(exe).dir();
    // An executable in /usr/bin gives /usr/bin and /usr/lib/orvixel.
    folders << dir.path() << QDir::cleanPath(dir.filePath(QStringLiteral("../lib/orvixel")));
  }
  const QString built = QStringLiteral(ORVIXEL_MODULE_BUILD_DIR);
  if (!folders.contains(built)) folders << built;
  return folders;
}

namespace {

SharedModule openFromFolders(const char* fileName, const char* entry) {
  const QString name = QString::fromUtf8(fileName);
  QStringList looked;
  for (const QString& folder : sharedModuleFolders()) {
    const QString path = QDir(folder).filePath(name);
    // Only a missing file sends the search on: a file that is there but fails to load ends it, so
    // its own error is reported.
    if (!QFileInfo::exists(path)) {
      looked << folder;
      continue;
    }
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return {nullptr, QString::fromLocal8Bit(dlerror())};
    void* symbol = dlsym(handle, entry);
    if (!symbol) {
      // The failure result carries no handle, so this is the last chance to release the module.
      dlclose(handle);
      return {nullptr, QStringLiteral("%1 has no entry %2").arg(path, QString::fromUtf8(entry))};
    }
    return {symbol, {}, handle};
  }
  return {nullptr,
          QStringLiteral("%1 is in none of %2").arg(name, looked.join(QStringLiteral(", ")))};
}

}  // namespace

SharedModule openSharedModule(const char* fileName, const char* entry) {
  SharedModule module = openFromFolders(fileName, entry);
  if (!module.entry) {
    static const Logger log(QStringLiteral("app.orvixel.Orvixel"), QStringLiteral("modules"));
    log.error(QStringLiteral("cannot load %1: %2").arg(QString::fromUtf8(fileName), module.error));
  }
  return module;
}

void closeSharedModule(const SharedModule& module) {
  if (module.handle) dlclose(module.handle);
}

struct LazySharedModule::State {
  Opener opener;
  std::once_flag once;
  SharedModule module;
  std::atomic<bool> preloading = false;

  const SharedModule& open() {
    // Later callers block until the first opening ends and then read module without a lock, as
    // nothing writes it again.
    std::call_once(once, [this] { module = opener(); });
    return module;
  }
};

LazySharedModule::LazySharedModule(const char* fileName, const char* entry)
    : LazySharedModule([fileName, entry] { return openSharedModule(fileName, entry); }) {}

LazySharedModule::LazySharedModule(Opener opener) : state_(std::make_shared<State>()) {
  state_->opener = std::move(opener);
}

const SharedModule& LazySharedModule::open() const {
  return state_->open();
}

void LazySharedModule::preload() const {
  // The exchange tests and sets in one step, so two threads calling together queue one opening.
  if (state_->preloading.exchange(true)) return;
  // The user is about to wait for it, so it takes the pool of work the user waits for.
  threadPool(Priority::UserInitiated).start([state = state_] { state->open(); });
}

struct IdleSharedModule::State {
  Opener opener;
  Closer closer;
  std::chrono::milliseconds idle;
  std::mutex mutex;
  std::optional<SharedModule> module;  // set while open, and for good after a failure
  int users = 0;
  // Counts the times the last use ended, so that a close timed for an earlier one does nothing.
  quint64 idleSince = 0;

  void* acquire() {
    std::lock_guard lock(mutex);
    // The opener runs with the mutex held, so it must not use this same module.
    if (!module) module = opener();
    ++users;
    return module->entry;
  }

  void release(const std::shared_ptr<State>& self) {
    std::lock_guard lock(mutex);
    if (--users > 0 || !module || !module->entry) return;
    closeLater(self, ++idleSince);
  }

  // Uses ending twice within the wait give turns 1 and 2: the timer for 1 finds idleSince at 2 and
  // does nothing, and the one for 2 closes. The closer runs under the mutex, so no new use can get
  // an entry that is being unmapped.
  void closeIfIdle(quint64 turn) {
    std::lock_guard lock(mutex);
    if (users > 0 || turn != idleSince || !module || !module->entry) return;
    closer(*module);
    module.reset();
  }

  void closeLater(const std::shared_ptr<State>& self, quint64 turn) const {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // A weak pointer, so a pending timer does not keep the State alive; the wait is copied for the
    // same reason.
    const std::weak_ptr<State> weak = self;
    const auto wait = idle;
    // The timer starts on the main thread, whichever thread the last use ended on.
    QMetaObject::invokeMethod(
        app,
        [app, weak, turn, wait] {
          QTimer::singleShot(wait, app, [weak, turn] {
            if (const auto state = weak.lock()) state->closeIfIdle(turn);
          });
        },
        Qt::QueuedConnection);
  }
};

IdleSharedModule::IdleSharedModule(const char* fileName, const char* entry,
                                   std::chrono::milliseconds idle)
    : IdleSharedModule([fileName, entry] { return openSharedModule(fileName, entry); },
                       closeSharedModule, idle) {}

IdleSharedModule::IdleSharedModule(Opener opener, Closer closer, std::chrono::milliseconds idle)
    : state_(std::make_shared<State>()) {
  state_->opener = std::move(opener);
  state_->closer = std::move(closer);
  state_->idle = idle;
}

IdleSharedModule::Use IdleSharedModule::use() const {
  void* entry = state_->acquire();
  // The Use shares the State, so its release works even after the IdleSharedModule is gone.
  return Use(state_, entry);
}

bool IdleSharedModule::isOpen() const {
  std::lock_guard lock(state_->mutex);
  return state_->module && state_->module->entry;
}

IdleSharedModule::Use::Use(std::shared_ptr<State> state, void* entry)
    : state_(std::move(state)), entry_(entry) {}

IdleSharedModule::Use::Use(Use&& other) noexcept
    : state_(std::move(other.state_)), entry_(other.entry_) {
  // Moving also left the other state_ null, so its destructor skips the release and each acquire
  // is matched once.
  other.entry_ = nullptr;
}

IdleSharedModule::Use::~Use() {
  if (state_) state_->release(state_);
}

}  // namespace orvixel
