#include "Orvixel/editor/BackdropPresets.h"

#include <limits>
#include "tests/editor/ScopedEditorDefaults.h"

#include <gtest/gtest.h>

namespace orvixel {
namespace {

TEST(BackdropPresets, MissingOrEmptyStoreGivesNone) {
  test::ScopedEditorDefaults store;
  EXPECT_TRUE(loadBackdropPresets().empty());
  saveBackdropPresets({});
  EXPECT_EQ(store->value(key::backdropPresets).toByteArray(), "{}");
  EXPECT_TRUE(loadBackdropPresets().empty());
  store->setValue(key::backdropPresets, QByteArray("not json"));
  EXPECT_TRUE(loadBackdropPresets().empty());
}

TEST(BackdropPresets, ABrokenEntryCostsOnlyItself) {
  test::ScopedEditorDefaults store;
  store->setValue(
      key::backdropPresets,
      QByteArray(
          R"({"Good":{"padding":10},"Bad":{"fill":{"gradient":{"_0":1},"blurred":{"_0":1}}},"Worse":7})"));
  BackdropPresets presets = loadBackdropPresets();
  ASSERT_EQ(presets.size(), 1u);
  EXPECT_EQ(presets["Good"].padding, 10);

  // Adding a preset after a broken one keeps the good ones.
  presets["New"].fill = fill::Blurred{2};
  saveBackdropPresets(presets);
  const BackdropPresets again = loadBackdropPresets();
  EXPECT_EQ(again, presets);

  Backdrop bad;
  bad.padding = std::numeric_limits<double>::infinity();
  saveBackdropPresets({{"x", bad}});
  EXPECT_FALSE(store->hasUserValue(key::backdropPresets));
}

}  // namespace
}  // namespace orvixel
