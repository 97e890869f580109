/*
 * Checks that X11Permissions reports access as granted, with no reason text, when run on an X11
 * display.
 */
#include "platform/permissions/Permissions.h"

#include <gtest/gtest.h>

namespace orvixel {
namespace {

TEST(PermissionsX11, GrantedOnAnX11Display) {
  X11Permissions p;
  EXPECT_TRUE(p.preflight(Permission::ScreenRecording));
  EXPECT_TRUE(p.request(Permission::Accessibility));
  EXPECT_TRUE(p.reason(Permission::ScreenRecording).isEmpty());
}

}  // namespace
}  // namespace orvixel
