#include "platform/core/SharedModule.h"

#include <gtest/gtest.h>

namespace orvixel {
namespace {

// The vision module stands in for any module: the build writes it beside the program.
constexpr char kModule[] = "orvixel-vision.so";

TEST(SharedModule, OpensAModuleFromTheBuildAndResolvesItsEntry) {
  const SharedModule module = openSharedModule(kModule, "orvixelVisionModule");
  EXPECT_NE(module.entry, nullptr) << module.error.toStdString();
  EXPECT_TRUE(module.error.isEmpty());
}

TEST(SharedModule, AMissingModuleOrEntryIsAnErrorThatNamesIt) {
  const SharedModule missing = openSharedModule("orvixel-nothing.so", "entry");
  EXPECT_EQ(missing.entry, nullptr);
  EXPECT_TRUE(missing.error.contains(QStringLiteral("orvixel-nothing.so")))
      << missing.error.toStdString();

  const SharedModule noEntry = openSharedModule(kModule, "noSuchEntry");
  EXPECT_EQ(noEntry.entry, nullptr);
  EXPECT_TRUE(noEntry.error.contains(QStringLiteral("noSuchEntry"))) << noEntry.error.toStdString();
}

}  // namespace
}  // namespace orvixel
