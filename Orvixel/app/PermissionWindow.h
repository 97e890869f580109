#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace orvixel {

// The window that explains missing screen access. On this desktop access is missing only when
// no X display can be captured (a Wayland session, no display); the window gives the reason,
// re-checks access every second and, once access is there, offers to restart the program.
class PermissionView : public QWidget {
  Q_OBJECT

 public:
  explicit PermissionView(QWidget* parent = nullptr);

  bool granted() const { return granted_; }
  bool opened() const { return opened_; }
  // One tick of the poll: re-reads access and publishes it to the app state.
  void poll();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void pressRequest();
  void updateContent();

  bool granted_ = false;
  bool opened_ = false;
  QTimer timer_;
  QLabel* grantedText_ = nullptr;
  QPushButton* restart_ = nullptr;
  QLabel* missingText_ = nullptr;
  QPushButton* request_ = nullptr;
  QLabel* hint_ = nullptr;
};

inline constexpr const char* kPermissionWindowId = "permission";
inline constexpr const char* kPermissionWindowTitle = "Orvixel needs Screen Recording";

// Shows the one window kept under `id`, making it with a new PermissionView at the first request;
// later requests bring the same window back with its state. Main thread.
void showPermissionWindow(const QString& id = QString::fromLatin1(kPermissionWindowId),
                          const QString& title = QString::fromLatin1(kPermissionWindowTitle));

// Asks for access the first time (remembered in `didRequestScreenCapture`); when that was done
// before, or the request found no access, checks again. Main thread.
void requestScreenCapture();

// Starts a new instance that takes over from this one (`--replace`), then quits this one, also
// when the new one could not be started. Main thread.
void relaunchApp();

// How the relaunch starts a program and quits this one (tests replace both). Empty functions
// restore the real ones.
using StartDetached = std::function<bool(const QString& program, const QStringList& arguments)>;
void setRelaunchHooks(StartDetached start, std::function<void()> quit);

}  // namespace orvixel
