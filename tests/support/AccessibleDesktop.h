#pragma once

#include <QDBusConnection>
#include <QRect>
#include <QString>

#include <optional>

namespace orvixel::test {

// The widgets of the programs on the test desktop as assistive tools see them, through the
// accessibility bus (AT-SPI). A Qt program shows there when started with
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1; tests find a control by its accessible name instead of
// by where it sat in one layout.
class AccessibleDesktop {
 public:
  AccessibleDesktop();
  ~AccessibleDesktop();
  AccessibleDesktop(const AccessibleDesktop&) = delete;
  AccessibleDesktop& operator=(const AccessibleDesktop&) = delete;

  bool connected() const { return bus_.isConnected(); }
  // Where the showing control named `name` of any program lies on the screen (X pixels); none
  // when no such control shows. Labels are passed over (a control is often named after the
  // label beside it), and of nested matches the innermost counts.
  std::optional<QRect> showing(const QString& name);

 private:
  QDBusConnection bus_;
};

}  // namespace orvixel::test
