#include "platform/ui/TrayItem.h"

#include <QMenu>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

TEST(TrayItem, TheMenuIsRebuiltEachTimeItOpens) {
  TrayItem item;
  int builds = 0;
  item.setMenuBuilder([&](QMenu& menu) {
    ++builds;
    menu.addAction(QString("Capture Area %1").arg(builds));
    menu.addAction("Quit");
  });
  EXPECT_EQ(builds, 1);  // filled at once for hosts that read it early
  emit item.menu()->aboutToShow();
  emit item.menu()->aboutToShow();
  EXPECT_EQ(builds, 3);
  ASSERT_EQ(item.menu()->actions().size(), 2);  // old entries are gone
  EXPECT_EQ(item.menu()->actions()[0]->text(), "Capture Area 3");
}

TEST(TrayItem, ReportsThatNoTrayHostIsPresent) {
  // Neither the offscreen platform nor the test desktop hosts tray items.
  EXPECT_FALSE(TrayItem::hostAvailable());
}

}  // namespace
}  // namespace orvixel
