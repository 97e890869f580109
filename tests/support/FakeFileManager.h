#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

namespace orvixel::test {

// The desktop's file manager (org.freedesktop.FileManager1) as the session bus sees it, on its
// own connection, as another program; records what it was asked to show. `fails`: it answers
// every request with an error. Waits up to 5 s for the name when another program holds it.
class FakeFileManager : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  explicit FakeFileManager(bool fails = false);
  ~FakeFileManager() override;

  bool registered = false;
  QList<QStringList> shown;

 public slots:
  void ShowItems(const QStringList& uris, const QString& startupId);

 private:
  QDBusConnection bus_;
  bool fails_;
};

}  // namespace orvixel::test
