/*
 * Checks that a ScopedDesktopOpener records what DesktopOpener is asked to open, and that the
 * innermost one alone sees a request until it ends.
 */
#include "tests/support/ScopedDesktopOpener.h"

#include <gtest/gtest.h>

namespace orvixel {
namespace {

TEST(DesktopOpener, AnInstalledOpenerSeesEveryRequestInstead) {
  {
    // Built with false, it makes both calls report failure but still records them.
    ScopedDesktopOpener opener(false);
    EXPECT_FALSE(DesktopOpener::openUrl(QUrl("https://orvixel.example/uploads")));
    EXPECT_FALSE(DesktopOpener::openFile("/tmp/a b.png"));
    ASSERT_EQ(opener.opened().size(), 2);
    EXPECT_EQ(opener.opened()[1], QUrl::fromLocalFile("/tmp/a b.png"));
  }
  ScopedDesktopOpener outer;
  {
    ScopedDesktopOpener inner;
    DesktopOpener::openUrl(QUrl("https://a.example"));
    EXPECT_TRUE(outer.opened().isEmpty());
  }
  DesktopOpener::openUrl(QUrl("https://b.example"));
  EXPECT_EQ(outer.opened().size(), 1);
}

}  // namespace
}  // namespace orvixel
