#include "platform/screen/OpaqueFill.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace orvixel::xcb {
namespace {

// Where the top byte of a native 32-bit pixel lies in memory.
constexpr int kTopByte = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 3 : 0;

struct FillCase {
  int width, height, padding, offset;
};

// Odd widths exercise the tail after the wide pixels, padding checks the bytes between rows are
// left alone, an odd offset checks unaligned rows, and the large cases go through the bands.
class OpaqueFillTest : public testing::TestWithParam<FillCase> {};

TEST_P(OpaqueFillTest, SetsTheTopByteOfEveryPixelAndNothingElse) {
  const auto [width, height, padding, offset] = GetParam();
  const qsizetype stride = qsizetype(width) * 4 + padding;
  std::vector<uchar> buffer(size_t(stride * height + offset));
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = uchar(i * 131 + 7);
  const std::vector<uchar> before = buffer;
  fillOpaque(buffer.data() + offset, width, height, stride);
  for (qsizetype i = 0; i < qsizetype(buffer.size()); ++i) {
    const qsizetype at = i - offset;
    const bool alphaByte = at >= 0 && at % stride < qsizetype(width) * 4 && at % 4 == kTopByte;
    const uchar expected = alphaByte ? uchar(0xff) : before[size_t(i)];
    if (buffer[size_t(i)] != expected) {
      FAIL() << "byte " << at << " (row " << at / stride << ") is " << int(buffer[size_t(i)])
             << ", expected " << int(expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, OpaqueFillTest,
                         testing::Values(FillCase{1, 1, 0, 0}, FillCase{15, 3, 0, 0},
                                         FillCase{17, 5, 8, 0}, FillCase{33, 7, 12, 1},
                                         FillCase{1920, 1080, 0, 0}, FillCase{1283, 997, 20, 3}));

TEST(OpaqueFill, EmptyImagesAreLeftAlone) {
  uchar byte = 0;
  fillOpaque(nullptr, 10, 10, 40);
  fillOpaque(&byte, 0, 10, 0);
  fillOpaque(&byte, 10, 0, 40);
  EXPECT_EQ(byte, 0);
}

}  // namespace
}  // namespace orvixel::xcb
