#pragma once

#include "platform/core/FreedMemory.h"

#include <QImage>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace orvixel::xcb {

// Shared-memory segments attached to the X server, reused from grab to grab: attaching a fresh
// segment per grab costs more than the grab itself. An image made by `wrap` keeps its segment
// until the image is gone, so grabs return their pixels without a copy. One idle segment is kept
// for the next grab, and none once the process releases its freed memory after work. Thread-safe.
class ShmPool : public std::enable_shared_from_this<ShmPool> {
 public:
  struct Segment {
    xcb_shm_seg_t seg = 0;
    void* data = nullptr;
    size_t size = 0;
  };

  // The pool keeps the connection open for as long as one of its images lives.
  explicit ShmPool(std::shared_ptr<xcb_connection_t> connection);
  ~ShmPool();
  ShmPool(const ShmPool&) = delete;
  ShmPool& operator=(const ShmPool&) = delete;

  // A segment of at least `size` bytes, or nothing when shared memory is refused.
  std::optional<Segment> acquire(size_t size);
  void release(const Segment& segment);

  // An image over the segment's memory that gives the segment back when it is destroyed.
  QImage wrap(const Segment& segment, int width, int height, int stride, QImage::Format format);

  // Detaches the idle segments; segments in use are detached when given back.
  void dropIdle();
  size_t idleCount();

 private:
  void destroy(const Segment& segment);

  std::shared_ptr<xcb_connection_t> hold_;
  xcb_connection_t* c_;
  std::mutex mutex_;
  std::vector<Segment> free_;
  static constexpr size_t kKeepFree = 1;
  // Last member: it goes first, so no release reaches a pool being torn down.
  std::unique_ptr<FreedMemoryHook> hook_;
};

}  // namespace orvixel::xcb
