#include <gtest/gtest.h>

#include <QApplication>

// Runs the geometry tests on three fixed offscreen screens: a plain one at the origin, a 2x one to
// its right and a plain one below it. The offscreen platform lists its screens by name and makes
// the first the primary, hence the numbered names.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" ORVIXEL_SCREENS_JSON);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
