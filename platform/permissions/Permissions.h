#pragma once

#include <QString>

#include <memory>

namespace orvixel {

enum class Permission { ScreenRecording, Accessibility, Camera, Microphone };

// Access to what the program needs of the desktop. On X11 there is nothing to ask: screen
// recording and accessibility (synthetic input, global key grabs) are available whenever an X
// display we can read is reachable; on a session without one (Wayland without X11 access, no
// display) they report no access with a reason. Camera and microphone have no gate on this
// desktop; whether a device exists is the media layer's concern.
class Permissions {
 public:
  virtual ~Permissions() = default;

  // Whether access is granted now; never asks the user.
  virtual bool preflight(Permission permission) const = 0;
  // Asks for access (where the desktop can ask) and reports whether it is granted.
  virtual bool request(Permission permission) = 0;
  // Why access is missing, for the user; empty while it is granted.
  virtual QString reason(Permission permission) const = 0;
};

// The desktop's answers (see Permissions).
class X11Permissions : public Permissions {
 public:
  bool preflight(Permission permission) const override;
  bool request(Permission permission) override { return preflight(permission); }
  QString reason(Permission permission) const override;
};

// The test double: everything granted until denied; counts requests; a request can be set to grant.
class FakePermissions : public Permissions {
 public:
  void setGranted(Permission permission, bool granted);
  // What a request does to a denied permission: grant it (the user allowed) or leave it denied.
  void setRequestGrants(bool grants) { requestGrants_ = grants; }
  int requestCount(Permission permission) const { return requests_[index(permission)]; }

  bool preflight(Permission permission) const override { return granted_[index(permission)]; }
  bool request(Permission permission) override;
  QString reason(Permission permission) const override;

 private:
  static int index(Permission permission) { return static_cast<int>(permission); }
  bool granted_[4] = {true, true, true, true};
  int requests_[4] = {0, 0, 0, 0};
  bool requestGrants_ = false;
};

// The process-wide instance (X11Permissions until replaced).
Permissions& permissions();
// Installs the process-wide instance (tests install a FakePermissions); returns the previous one.
std::unique_ptr<Permissions> setPermissions(std::unique_ptr<Permissions> next);

}  // namespace orvixel
