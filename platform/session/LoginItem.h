#pragma once

#include <QString>

#include <memory>

namespace orvixel {

// Whether the program starts at login.
enum class LoginItemStatus { NotRegistered, Enabled, RequiresApproval, NotFound };

// The login item of the program. register/unregister throw orvixel::Error with the text to show.
class LoginItem {
 public:
  virtual ~LoginItem() = default;
  virtual LoginItemStatus status() const = 0;
  virtual void registerItem() = 0;
  virtual void unregisterItem() = 0;
};

// XDG autostart: the file `$XDG_CONFIG_HOME/autostart/app.orvixel.Orvixel.desktop`. Enabled while
// the file exists and is not switched off (Hidden=true or X-GNOME-Autostart-enabled=false);
// NotFound when our executable cannot be located; RequiresApproval never occurs on this desktop.
class AutostartLoginItem : public LoginItem {
 public:
  // `executable` defaults to the running program.
  explicit AutostartLoginItem(QString executable = {});

  static QString filePath();

  LoginItemStatus status() const override;
  void registerItem() override;
  void unregisterItem() override;

 private:
  // Whether the executable exists and may be run.
  bool programFound() const;

  QString executable_;
};

// The process-wide login item; tests install a fake.
LoginItem& loginItem();
std::unique_ptr<LoginItem> setLoginItem(std::unique_ptr<LoginItem> next);

}  // namespace orvixel
