/*
 * Hands out System V shared-memory segments that the X server has attached too, and takes them
 * back for reuse. acquire picks an idle segment or makes a new one, wrap turns it into an image,
 * and destroying that image's data calls release, which keeps the segment or destroys it. The
 * mutex guards only the idle list; requests to the server run outside it.
 */
#include "platform/screen/XcbShmPool.h"

#include "platform/screen/XcbReply.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>

namespace orvixel::xcb {

ShmPool::ShmPool(std::shared_ptr<xcb_connection_t> connection)
    : hold_(std::move(connection)),
      c_(hold_.get()),
      hook_(std::make_unique<FreedMemoryHook>([this] { dropIdle(); })) {}

ShmPool::~ShmPool() {
  // The hook goes before the loop, since its callback would swap out free_ while the loop reads it
  // without the lock.
  hook_.reset();
  for (const auto& s : free_) destroy(s);
}

void ShmPool::dropIdle() {
  std::vector<Segment> idle;
  {
    std::lock_guard lock(mutex_);
    idle.swap(free_);
  }
  for (const auto& s : idle) destroy(s);
}

size_t ShmPool::idleCount() {
  std::lock_guard lock(mutex_);
  return free_.size();
}

std::optional<ShmPool::Segment> ShmPool::acquire(size_t size) {
  {
    std::lock_guard lock(mutex_);
    // The smallest free segment that fits, so a small grab does not pin a large segment.
    auto best = free_.end();
    for (auto it = free_.begin(); it != free_.end(); ++it)
      if (it->size >= size && (best == free_.end() || it->size < best->size)) best = it;
    if (best != free_.end()) {
      Segment s = *best;
      free_.erase(best);
      return s;
    }
  }
  const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (id < 0) return std::nullopt;
  void* data = shmat(id, nullptr, 0);
  if (data == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return std::nullopt;
  }
  Segment s{xcb_generate_id(c_), data, size};
  // The server's answer is awaited before the segment is marked for removal, as a segment already
  // marked may refuse a new attach.
  const bool ok = accepted(c_, xcb_shm_attach_checked(c_, s.seg, uint32_t(id), 0));
  // Marked for removal at once: the memory goes away with the last detach, even after a crash.
  shmctl(id, IPC_RMID, nullptr);
  if (!ok) {
    shmdt(data);
    return std::nullopt;
  }
  return s;
}

void ShmPool::release(const Segment& segment) {
  {
    std::lock_guard lock(mutex_);
    // With kKeepFree at 1, two images dropped in turn leave the first one's segment idle and
    // destroy the second's.
    if (free_.size() < kKeepFree) {
      free_.push_back(segment);
      return;
    }
  }
  destroy(segment);
}

void ShmPool::destroy(const Segment& segment) {
  xcb_shm_detach(c_, segment.seg);
  // Detaching has no reply to wait for, so without the flush the request could sit in the buffer
  // while the server still holds the memory.
  xcb_flush(c_);
  shmdt(segment.data);
}

QImage ShmPool::wrap(const Segment& segment, int width, int height, int stride,
                     QImage::Format format) {
  struct Hold {
    std::shared_ptr<ShmPool> pool;
    Segment segment;
  };
  // The image owns a share of the pool, so the pool must itself be held by a shared_ptr. The last
  // image may end the pool, but only after release has returned.
  auto* hold = new Hold{shared_from_this(), segment};
  return QImage(
      static_cast<uchar*>(segment.data), width, height, stride, format,
      [](void* p) {
        std::unique_ptr<Hold> h(static_cast<Hold*>(p));
        h->pool->release(h->segment);
      },
      hold);
}

}  // namespace orvixel::xcb
