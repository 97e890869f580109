#include "platform/core/FreedMemory.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvixel {
namespace {

TEST(FreedMemoryTest, ReleaseAsksOnlyTheLiveHooks) {
  int kept = 0, gone = 0;
  FreedMemoryHook keeper([&] { ++kept; });
  auto goner = std::make_unique<FreedMemoryHook>([&] { ++gone; });
  releaseFreedMemory();
  goner.reset();
  releaseFreedMemory();
  EXPECT_EQ(kept, 2);
  EXPECT_EQ(gone, 1);
}

}  // namespace
}  // namespace orvixel
