#include "platform/core/SharedModule.h"

#include "platform/core/Tasks.h"
#include "platform/log/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <mutex>

#include <dlfcn.h>

namespace orvixel {

QStringList sharedModuleFolders() {
  QStringList folders;
  const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
  if (!exe.isEmpty()) {
    const QDir dir = QFileInfo(exe).dir();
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
    if (!QFileInfo::exists(path)) {
      looked << folder;
      continue;
    }
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return {nullptr, QString::fromLocal8Bit(dlerror())};
    void* symbol = dlsym(handle, entry);
    if (!symbol)
      return {nullptr, QStringLiteral("%1 has no entry %2").arg(path, QString::fromUtf8(entry))};
    return {symbol, {}};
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

struct LazySharedModule::State {
  Opener opener;
  std::once_flag once;
  SharedModule module;
  std::atomic<bool> preloading = false;

  const SharedModule& open() {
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
  if (state_->preloading.exchange(true)) return;
  // The user is about to wait for it, so it takes the pool of work the user waits for.
  threadPool(Priority::UserInitiated).start([state = state_] { state->open(); });
}

}  // namespace orvixel
