#include "platform/core/FreedMemory.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace orvixel {
namespace {

// Below a screen row band and above the small objects of the interface and the encoder's state,
// which are cheaper to reuse from the heap.
constexpr int kOwnMappingBytes = 256 * 1024;
// Enough heaps that the encoder's stripes and the save job rarely wait on one another.
constexpr int kMaxHeaps = 4;
// Idle pool threads end this soon after the work, taking their stacks with them; starting one
// again costs far less than a capture.
constexpr int kIdleThreadMs = 2000;

struct Hooks {
  std::mutex mutex;
  std::vector<FreedMemoryHook*> live;
};

Hooks& hooks() {
  static auto* h = new Hooks;
  return *h;
}

}  // namespace

FreedMemoryHook::FreedMemoryHook(std::function<void()> release) : release_(std::move(release)) {
  std::lock_guard lock(hooks().mutex);
  hooks().live.push_back(this);
}

FreedMemoryHook::~FreedMemoryHook() {
  // Waits for a release that is calling this hook right now.
  std::lock_guard lock(hooks().mutex);
  std::erase(hooks().live, this);
}

void configureFreedMemory() {
  mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
  mallopt(M_ARENA_MAX, kMaxHeaps);
  QThreadPool::globalInstance()->setExpiryTimeout(kIdleThreadMs);
}

void releaseFreedMemory() {
  {
    std::lock_guard lock(hooks().mutex);
    for (FreedMemoryHook* hook : hooks().live) hook->release_();
  }
  malloc_trim(0);
}

void releaseFreedMemorySoon(std::chrono::milliseconds quiet) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() != app->thread()) {
    QMetaObject::invokeMethod(
        app, [quiet] { releaseFreedMemorySoon(quiet); }, Qt::QueuedConnection);
    return;
  }
  static QTimer* timer = [] {
    auto* t = new QTimer;
    t->setSingleShot(true);
    QObject::connect(t, &QTimer::timeout, [] { releaseFreedMemory(); });
    return t;
  }();
  timer->start(quiet);
}

}  // namespace orvixel
