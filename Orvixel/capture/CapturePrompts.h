#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace orvixel {

// The modal questions and the notices of the capture commands: alerts, the name prompt, the save
// and open panels, toasts, the permission window and the file browser. The program uses the
// system implementation; tests script the answers. Main thread.
class CapturePrompts {
 public:
  virtual ~CapturePrompts() = default;

  virtual void showPermissionWindow() = 0;
  // Activates the program and runs a modal alert with one button.
  virtual void alert(const QString& message, const QString& informative) = 0;
  // A modal alert with a one-line text field holding `current`; the field's text when the first
  // button was pressed, else none.
  virtual std::optional<QString> askText(const QString& title, const QString& message,
                                         const QString& current, const QString& confirm) = 0;
  // A save panel in `folder` proposing `name` (folder creation allowed); the chosen path or none.
  virtual std::optional<QString> savePanel(const QString& folder, const QString& name) = 0;
  // An open panel for images; the chosen path or none.
  virtual std::optional<QString> openImagePanel(const QString& message) = 0;
  virtual void toast(const QString& title, const std::optional<QString>& detail,
                     double seconds) = 0;
  // Shows the file selected in the file browser.
  virtual void revealFile(const QString& path) = 0;
};

// Qt dialogs, the shared toast and the permission window the shell installs.
class SystemCapturePrompts : public CapturePrompts {
 public:
  explicit SystemCapturePrompts(std::function<void()> showPermissionWindow)
      : permissionWindow_(std::move(showPermissionWindow)) {}

  void showPermissionWindow() override;
  void alert(const QString& message, const QString& informative) override;
  std::optional<QString> askText(const QString& title, const QString& message,
                                 const QString& current, const QString& confirm) override;
  std::optional<QString> savePanel(const QString& folder, const QString& name) override;
  std::optional<QString> openImagePanel(const QString& message) override;
  void toast(const QString& title, const std::optional<QString>& detail, double seconds) override;
  void revealFile(const QString& path) override;

 private:
  std::function<void()> permissionWindow_;
};

}  // namespace orvixel
