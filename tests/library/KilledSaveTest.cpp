#include "Orvixel/library/Library.h"

#include <QDir>
#include <QImageReader>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace orvixel;

// Killing the process at any moment of a save must never leave a row without its file, nor a
// partial file under a capture's name.
TEST(KilledSave, LeavesOnlyWholeFilesAndRowsWithFiles) {
  QTemporaryDir dir;
  const QString root = dir.filePath("Orvixel");
  int saved = 0;
  for (int run = 0; run < 12; ++run) {
    QProcess child;
    child.start(QStringLiteral(LIBRARY_SAVE_CHILD), {root});
    ASSERT_TRUE(child.waitForStarted(5000));
    // The first run lets one save finish, so there are rows to check however slow the machine.
    if (run == 0) {
      ASSERT_TRUE(child.waitForReadyRead(20000));
    }
    QThread::msleep(40 + QRandomGenerator::global()->bounded(260));
    child.kill();
    child.waitForFinished(5000);
    saved += child.readAllStandardOutput().count('\n');
  }
  ASSERT_GT(saved, 0) << "the child never finished a save; the test proves nothing";

  Library library(root, false);
  const QList<CaptureRecord> rows =
      library.store().olderThan(QDateTime::currentDateTimeUtc().addDays(1));
  ASSERT_FALSE(rows.isEmpty());
  for (const CaptureRecord& row : rows) {
    QImageReader reader(library.captureFilePath(row));
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << row.fileName.toStdString() << ": "
                                 << reader.errorString().toStdString();
    // The row holds the first or the edited size, and the file one of the two.
    EXPECT_TRUE(image.size() == QSize(1600, 1000) || image.size() == QSize(800, 500));
  }

  const QRegularExpression captureName(
      QStringLiteral("^[0-9A-F-]{36}(\\.png|\\.jpg|\\.orig\\.png|\\.json)$"));
  int temporaries = 0;
  for (const QString& name : QDir(library.captures()).entryList(QDir::Files)) {
    if (!captureName.match(name).hasMatch()) {
      ++temporaries;  // an interrupted temporary, never a capture's name
      continue;
    }
    const QString path = library.captures() + "/" + name;
    if (name.endsWith(".json")) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_TRUE(QJsonDocument::fromJson(file.readAll()).isObject()) << name.toStdString();
    } else {
      EXPECT_FALSE(QImageReader(path).read().isNull()) << name.toStdString();
    }
  }
  for (const QString& name : QDir(library.thumbs()).entryList(QDir::Files)) {
    if (name.endsWith(".jpg")) {
      EXPECT_FALSE(QImageReader(library.thumbs() + "/" + name).read().isNull())
          << name.toStdString();
    }
  }
  RecordProperty("temporaries", temporaries);
}
