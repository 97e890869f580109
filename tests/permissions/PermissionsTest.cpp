/*
 * Checks what X11Permissions answers when the environment names no X display or a Wayland session,
 * and how the FakePermissions double behaves behind permissions(). The environment tests set their
 * variables first and build the object after; the last test swaps the shared instance and must put
 * it back.
 */
#include "platform/permissions/Permissions.h"

#include <gtest/gtest.h>

namespace orvixel {
namespace {

// Sets environment variables for one test and restores them afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Remembered apart from the value, because qgetenv() returns an empty array both for an unset
    // variable and for an empty one.
    had_ = qEnvironmentVariableIsSet(name);
    old_ = qgetenv(name);
    if (value)
      qputenv(name, value);
    else
      qunsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard, as a string literal does.
  const char* name_;
  bool had_;
  QByteArray old_;
};

TEST(Permissions, WithoutADisplayScreenAccessIsMissingWithAReason) {
  // The unit tests run on the offscreen platform, so only the environment decides.
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  ScopedEnv session("XDG_SESSION_TYPE", nullptr);
  X11Permissions p;
  EXPECT_FALSE(p.preflight(Permission::ScreenRecording));
  EXPECT_FALSE(p.request(Permission::ScreenRecording));
  EXPECT_TRUE(p.reason(Permission::ScreenRecording).contains("X display"));
  EXPECT_TRUE(p.preflight(Permission::Camera));
  EXPECT_TRUE(p.reason(Permission::Microphone).isEmpty());
}

TEST(Permissions, AWaylandSessionHasNoScreenAccessEvenWithXWayland) {
  ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
  X11Permissions p;
  EXPECT_FALSE(p.preflight(Permission::ScreenRecording));
  EXPECT_FALSE(p.preflight(Permission::Accessibility));
  EXPECT_TRUE(p.reason(Permission::ScreenRecording).contains("Wayland"));
}

TEST(Permissions, TheDoubleDeniesCountsAndCanBeGrantedByARequest) {
  auto fake = std::make_unique<FakePermissions>();
  FakePermissions* raw = fake.get();
  // The fake now belongs to the shared slot; `raw` stays usable until the last line puts the
  // previous object back.
  auto previous = setPermissions(std::move(fake));
  raw->setGranted(Permission::ScreenRecording, false);
  EXPECT_FALSE(permissions().preflight(Permission::ScreenRecording));
  EXPECT_FALSE(permissions().request(Permission::ScreenRecording));
  raw->setRequestGrants(true);
  EXPECT_TRUE(permissions().request(Permission::ScreenRecording));
  EXPECT_EQ(raw->requestCount(Permission::ScreenRecording), 2);
  EXPECT_TRUE(permissions().preflight(Permission::Camera));
  setPermissions(std::move(previous));
}

}  // namespace
}  // namespace orvixel
