/*
 * Saves an edited capture into a temporary library and reads its JSON file back from disk. It then
 * checks that a document that can't be encoded leaves that file as it was.
 */
#include "Orvixel/editor/EditedCapture.h"
#include "Orvixel/library/Library.h"
#include "tests/editor/RenderFixtures.h"

#include <QFile>

#include <gtest/gtest.h>

#include <limits>

namespace orvixel {
namespace {

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(EditedCapture, StoredDocumentReadsBackUnchangedAndABadOneWritesNothing) {
  test::ScopedEditorDefaults store;
  QTemporaryDir dir;
  CaptureRecord record;
  EditorDocument doc = test::generatedDocument(3, 15);
  {
    // The library is gone by the end of this block, so the comparison after it depends on the file
    // alone.
    const Library library(dir.path(), true);
    record = library.saveImageCapture(test::patternImage(40, 30), false, 2);
    doc.baseImageFile = record.fileName;
    saveEditedCapture(library, record, test::patternImage(40, 30), doc);
  }
  // What a later run of the program reads from disk.
  const QString path = dir.path() + "/Captures/" + record.id + ".json";
  EXPECT_EQ(documentFromJson(readAll(path)), doc);

  const Library library(dir.path(), true);
  const QByteArray before = readAll(path);
  EditorDocument bad = doc;
  bad.scale = std::numeric_limits<double>::quiet_NaN();
  // Encoding has to fail before the file is opened for writing, because opening it could already
  // have emptied it.
  EXPECT_THROW(saveEditedCapture(library, record, QImage(), bad), JsonEncodeError);
  EXPECT_EQ(readAll(path), before);
}

}  // namespace
}  // namespace orvixel
