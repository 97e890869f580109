#pragma once

#include <QObject>

namespace orvixel {

// The flags that views and controllers share across the process. Main thread only; a setter
// notifies only when the value changes.
class AppState : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool signedIn READ signedIn WRITE setSignedIn NOTIFY signedInChanged)
  Q_PROPERTY(bool hasScreenPermission READ hasScreenPermission WRITE setHasScreenPermission NOTIFY
                 hasScreenPermissionChanged)
  Q_PROPERTY(bool isCapturing READ isCapturing WRITE setIsCapturing NOTIFY isCapturingChanged)

 public:
  // The one instance, made at first use and kept until the process ends.
  static AppState& shared();

  bool signedIn() const { return signedIn_; }
  void setSignedIn(bool value);
  bool hasScreenPermission() const { return hasScreenPermission_; }
  void setHasScreenPermission(bool value);
  bool isCapturing() const { return isCapturing_; }
  void setIsCapturing(bool value);

 signals:
  void signedInChanged(bool signedIn);
  void hasScreenPermissionChanged(bool hasScreenPermission);
  void isCapturingChanged(bool isCapturing);

 private:
  using QObject::QObject;

  bool signedIn_ = false;
  bool hasScreenPermission_ = false;
  bool isCapturing_ = false;
};

}  // namespace orvixel
