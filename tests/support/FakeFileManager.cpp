/*
 * Claims the file manager's bus name on a separate connection, records each list of URIs passed to
 * ShowItems, and gives up name and connection on destruction.
 */
#include "tests/support/FakeFileManager.h"

#include <QDeadlineTimer>
#include <QTest>

namespace orvixel::test {

FakeFileManager::FakeFileManager(bool fails)
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "filemanager")),
      fails_(fails) {
  bus_.registerObject("/org/freedesktop/FileManager1", this, QDBusConnection::ExportAllSlots);
  // Another test program may hold the name for a moment.
  const QDeadlineTimer deadline(5000);
  // qWait keeps the event loop running between tries; registered stays false if the deadline
  // passes first.
  while (!(registered = bus_.registerService("org.freedesktop.FileManager1")) &&
         !deadline.hasExpired())
    QTest::qWait(20);
}

FakeFileManager::~FakeFileManager() {
  bus_.unregisterService("org.freedesktop.FileManager1");
  QDBusConnection::disconnectFromBus(bus_.name());
}

void FakeFileManager::ShowItems(const QStringList& uris, const QString& startupId) {
  Q_UNUSED(startupId);
  shown << uris;
  // The URIs are recorded by now, so a refused request still appears in shown.
  if (fails_) sendErrorReply(QDBusError::Failed, "cannot show that");
}

}  // namespace orvixel::test
