#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace orvixel {

// Notifications on the desktop, with a click (the default action) that hands back the notice's
// link. Main thread.
class DesktopNotifications : public QObject {
  Q_OBJECT

 public:
  struct Notice {
    QString title;
    QString body;  // plain text
    QString url;   // handed back when the notice is clicked
    QString key;   // a notice posted with the key of one still shown replaces it
  };

  // Whether a notification service runs on the session bus.
  virtual bool available() = 0;
  virtual void post(const Notice& notice) = 0;

 signals:
  void clicked(const QString& url);
};

// The session bus's org.freedesktop.Notifications. Text is escaped for services that announce
// body markup.
class DBusNotifications : public DesktopNotifications {
  Q_OBJECT

 public:
  DBusNotifications();
  bool available() override;
  void post(const Notice& notice) override;

 private slots:
  void actionInvoked(uint id, const QString& action);

 private:
  bool connected_ = false;
  QHash<QString, uint> shownByKey_;
  QHash<uint, QString> urlById_;
};

// Keeps what was posted (tests).
class MemoryNotifications : public DesktopNotifications {
  Q_OBJECT

 public:
  bool available() override { return present; }
  void post(const Notice& notice) override { posted << notice; }
  bool present = true;
  QList<Notice> posted;
};

DesktopNotifications& desktopNotifications();
std::unique_ptr<DesktopNotifications> setDesktopNotifications(
    std::unique_ptr<DesktopNotifications> next);

}  // namespace orvixel
