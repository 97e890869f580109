#include "platform/core/FreedMemory.h"
#include "platform/screen/XcbShmPool.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstring>
#include <memory>

namespace orvixel::xcb {
namespace {

constexpr size_t kScreenBytes = 1920 * 1080 * 4;

class XcbShmPoolTest : public testing::Test {
 protected:
  void SetUp() override {
    connection_.reset(xcb_connect(nullptr, nullptr), xcb_disconnect);
    ASSERT_FALSE(xcb_connection_has_error(connection_.get()));
    pool_ = std::make_shared<ShmPool>(connection_);
  }

  QImage grabImage(size_t bytes = kScreenBytes) {
    const auto segment = pool_->acquire(bytes);
    EXPECT_TRUE(segment.has_value());
    if (!segment) return {};
    return pool_->wrap(*segment, 1920, 1080, 1920 * 4, QImage::Format_RGB32);
  }

  std::shared_ptr<xcb_connection_t> connection_;
  std::shared_ptr<ShmPool> pool_;
};

// Back-to-back grabs overlap (the previous image is still being saved): the pool may make
// several segments, but keeps only one idle for the next grab, and reuses it.
TEST_F(XcbShmPoolTest, KeepsOneIdleSegmentAndReusesIt) {
  const uchar* reused = nullptr;
  {
    QImage first = grabImage(), second = grabImage(), third = grabImage();
    ASSERT_FALSE(third.isNull());
    EXPECT_NE(first.constBits(), second.constBits());
    reused = third.constBits();
  }
  EXPECT_EQ(pool_->idleCount(), 1u);
  const QImage next = grabImage();
  EXPECT_EQ(next.constBits(), reused);
  EXPECT_EQ(pool_->idleCount(), 0u);
}

// Releasing the process's freed memory detaches the idle segment but never one an image still
// shows: that image stays readable and its segment becomes the idle one when it goes.
TEST_F(XcbShmPoolTest, ReleasingFreedMemoryDropsOnlyIdleSegments) {
  grabImage();
  ASSERT_EQ(pool_->idleCount(), 1u);
  QImage held = grabImage();
  grabImage();  // made and given back while `held` uses the other segment
  std::memset(held.bits(), 0x5a, 4096);

  releaseFreedMemory();
  EXPECT_EQ(pool_->idleCount(), 0u);
  EXPECT_EQ(held.constBits()[4095], 0x5a);
  held = QImage();
  EXPECT_EQ(pool_->idleCount(), 1u);
}

}  // namespace
}  // namespace orvixel::xcb
