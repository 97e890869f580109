#pragma once

#include <chrono>
#include <functional>

// How the process hands freed memory back to the system. Captured images are large (8 MB per
// 1080p screen, 33 MB at 4K) and are made, encoded and freed on pool threads. Under the C
// library's defaults that memory stays with the process once freed: the size above which a block
// gets a mapping of its own rises to the largest block freed so far, so later images are carved
// from the heaps instead, and every thread that allocates may get a heap of its own that is
// never given back.

namespace orvixel {

// Fixes the size above which a block gets its own mapping (so images and encoder buffers go back
// to the system the moment they are freed), bounds the number of heaps and lets idle threads of
// the shared pool end soon. Call once at start, before other threads allocate.
void configureFreedMemory();

// Lets go of what every live FreedMemoryHook keeps for reuse, then gives the free pages of every
// heap back to the system. Any thread.
void releaseFreedMemory();

// For as long as it lives, releaseFreedMemory() calls `release` first: a cache or pool that keeps
// large buffers for reuse drops the idle ones there. `release` may run on any thread and must not
// create or destroy hooks.
class FreedMemoryHook {
 public:
  explicit FreedMemoryHook(std::function<void()> release);
  ~FreedMemoryHook();
  FreedMemoryHook(const FreedMemoryHook&) = delete;
  FreedMemoryHook& operator=(const FreedMemoryHook&) = delete;

 private:
  friend void releaseFreedMemory();
  std::function<void()> release_;
};

// Asks for releaseFreedMemory() once `quiet` has passed since the last such request; requests in
// between fold into one. Any thread; the wait runs on the main thread's event loop.
void releaseFreedMemorySoon(std::chrono::milliseconds quiet = std::chrono::seconds(2));

}  // namespace orvixel
