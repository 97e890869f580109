/*
 * Runs the capture library against a real folder and SQLite database in a temporary directory,
 * then compares what the calls return with the files and rows they left. A screenshot goes to a
 * capture file, then a thumbnail, then a row, and the failure tests break that chain at its start
 * and at its end. Edits, deletion and expiry start from records that were saved or planted
 * beforehand. Each test opens its own library on the fixture's folder, so no rows or files pass
 * from one test to the next.
 */
#include "LibraryFixture.h"
#include "Orvixel/library/FileNames.h"
#include "Orvixel/library/Library.h"
#include "platform/imageio/PngEncoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonDocument>
#include <QPainter>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orvixel;
using orvixel::db::Connection;
using orvixel::test::filesBelow;
using orvixel::test::makeRecord;

namespace {

QImage sampleImage(int width = 400, int height = 300) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.fillRect(20, 20, width / 2, height / 3, Qt::darkCyan);
  return image;
}

// Encodes with Qt's own writer, so the expected bytes do not come from the library under test. The
// resolution is set on a copy, which leaves the caller's image unchanged. Scale 1 gives 72 /
// 0.0254 = 2834.6, stored as 2835 dots per metre.
QByteArray encoded(const QImage& image, const char* format, int quality, double scale) {
  QImage copy = image;
  copy.setDotsPerMeterX(int(std::lround(72 * scale / 0.0254)));
  copy.setDotsPerMeterY(int(std::lround(72 * scale / 0.0254)));
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(quality);
  writer.write(copy);
  return buffer.data();
}

// A file that cannot be opened reads as empty, so a comparison with real content fails instead of
// crashing.
QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t modeOf(const QString& path) {
  // Zeroed because the result of stat is not checked: a missing path then reads as mode 0, which
  // matches neither 0600 nor 0700.
  struct stat info {};
  ::stat(QFile::encodeName(path).constData(), &info);
  return info.st_mode & 0777;
}

// The library root is a subfolder that does not exist yet, so opening has to create it. Libraries
// are locals of the test bodies and are closed before the fixture deletes the temporary folder.
struct LibraryTest : ::testing::Test {
  QTemporaryDir dir;
  QString root() const { return dir.filePath("Orvixel"); }
  std::unique_ptr<Library> open() { return std::make_unique<Library>(root(), false); }

  // A stored row of an old capture with every file a capture can have.
  CaptureRecord addOldCapture(Library& library, const QString& state, int ageDays,
                              const QDateTime& now) {
    // The age is exact in seconds, not calendar days in local time: 30 days before 2025-06-01
    // 08:00 UTC is 2025-05-02 08:00 UTC.
    CaptureRecord record = makeRecord(now.addSecs(-qint64(ageDays) * 86400));
    record.uploadState = state;
    // One byte per file is enough because the tests using these records look only at whether files
    // exist. They are not decodable images.
    for (const QString& file : sidecars(library, record)) {
      QFile out(file);
      out.open(QIODevice::WriteOnly);
      out.write("x");
    }
    // Inserting straight into the store bypasses saveImageCapture, which would not let the test
    // choose the creation time and upload state.
    library.store().insertRecord(record);
    return record;
  }
  // This list serves both to create the files and to check that they are gone. A new kind of file
  // beside a capture must be added here, or deletion and purge are not tested for it.
  static QStringList sidecars(const Library& library, const CaptureRecord& record) {
    const QString base = library.captures() + "/" + record.id;
    return {library.captureFilePath(record),
            library.thumbnailPath(record.id),
            base + ".orig.png",
            base + ".json",
            base + ".poster.jpg",
            base + ".cursor.json"};
  }
  // A false result means that all the listed files are gone. A true result needs just one of them,
  // so tests that expect survival check the capture file itself.
  static bool anyExists(const QStringList& files) {
    return std::any_of(files.begin(), files.end(),
                       [](const QString& f) { return QFile::exists(f); });
  }
};

}  // namespace

TEST_F(LibraryTest, CreatesAPrivateLayoutAndDatabase) {
  auto library = open();
  EXPECT_EQ(library->captures(), root() + "/Captures");
  EXPECT_EQ(library->thumbs(), root() + "/Captures/thumbs");
  for (const QString& folder : {root(), library->captures(), library->thumbs()})
    EXPECT_EQ(modeOf(folder), 0700u) << folder.toStdString();
  EXPECT_EQ(modeOf(root() + "/library.sqlite"), 0600u);
  // The first library is closed before a second one opens the same root.
  library.reset();
  EXPECT_NO_THROW(open());  // existing folders and database are fine

  // The default root is looked up with the variable pointing inside the temporary folder, so the
  // expected path does not depend on the user's home.
  qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
  EXPECT_EQ(Library::libraryRoot(), dir.filePath("data") + "/Orvixel");
}

TEST_F(LibraryTest, SavesScreenshotFileThumbnailThenRow) {
  auto library = open();
  // Four times the thumbnail limit in width: 1024 × 300 shrinks by 4 to the 256 × 75 expected
  // below.
  const QImage image = sampleImage(1024, 300);
  struct Case {
    bool jpeg;
    double scale;
    const char* extension;
    QByteArray expected;
  };
  // The two cases differ in format and scale together: a PNG at scale 2 carries 144 dpi, a JPEG at
  // scale 1 carries 72. Each save leaves a capture and a thumbnail, hence the four files counted
  // at the end.
  for (const Case& c : {Case{false, 2, ".png", encodePng(image, 144)},
                        Case{true, 1, ".jpg", encoded(image, "jpeg", 90, 1)}}) {
    // Taken before the save to give the creation time a lower bound.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const CaptureRecord record = library->saveImageCapture(image, c.jpeg, c.scale);
    const QString path = library->captureFilePath(record);
    EXPECT_EQ(record.fileName, record.id + c.extension);
    EXPECT_EQ(record.id, record.id.toUpper());
    EXPECT_EQ(record.kind, "image");
    EXPECT_EQ(record.uploadState, "none");
    EXPECT_EQ(record.durationMs, std::nullopt);
    EXPECT_EQ(record.width, 1024);
    EXPECT_EQ(record.height, 300);
    EXPECT_EQ(record.sizeBytes, QFileInfo(path).size());
    EXPECT_GE(record.createdAt, before);
    // Byte for byte the encoder's output at that quality and 72 × scale dpi.
    EXPECT_EQ(contents(path), c.expected);
    EXPECT_EQ(storedHorizontalDpi(path), int(72 * c.scale));
    EXPECT_EQ(modeOf(path), 0600u);

    const QString thumbnail = library->thumbnailPath(record.id);
    EXPECT_EQ(QImageReader(thumbnail).size(), QSize(256, 75));
    EXPECT_EQ(modeOf(thumbnail), 0600u);
    // In the second round this also requires the JPEG's row to come out ahead of the older PNG's.
    EXPECT_EQ(library->store().latest()->id, record.id);
  }
  // Nothing but the captures, their thumbnails and the database: no temporary files left.
  EXPECT_EQ(filesBelow(library->captures()).size(), 4);
}

TEST_F(LibraryTest, FailedRowInsertRemovesTheFilesJustWritten) {
  auto library = open();
  // The trigger makes SQLite reject the insert, which is the last step of a save. By then the
  // capture and its thumbnail are on disk, so the save has to delete them before passing the error
  // on.
  library->store().db().write([](Connection& c) {
    c.execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON capture BEGIN SELECT RAISE(ABORT, 'full'); END");
  });
  EXPECT_THROW(library->saveImageCapture(sampleImage(), false, 1), db::DatabaseError);
  EXPECT_EQ(filesBelow(library->captures()), QStringList{});
}

TEST_F(LibraryTest, UnwritableCaptureFileFailsBeforeAnyRow) {
  auto library = open();
  // A plain file where the folder should be: no capture file can be created, even as root.
  QDir(library->captures()).removeRecursively();
  QFile blocker(library->captures());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_THROW(library->saveImageCapture(sampleImage(), false, 1), FileWriteError);
  // The file comes before the row, so a failed write leaves the table empty and latest() has
  // nothing to return.
  EXPECT_EQ(library->store().latest(), std::nullopt);
}

TEST_F(LibraryTest, EditingAPngKeepsTheFirstOriginalOnly) {
  auto library = open();
  const CaptureRecord record = library->saveImageCapture(sampleImage(), false, 2);
  // Read before the first edit overwrites the capture. These bytes are the reference for the
  // stored original through both edits.
  const QByteArray untouched = contents(library->captureFilePath(record));
  const QString original = library->captures() + "/" + record.id + ".orig.png";
  const QString document = library->captures() + "/" + record.id + ".json";

  // Size and colour both differ from the 400 × 300 capture, so stale dimensions in the row or an
  // old thumbnail would show. The new thumbnail is 256 wide and 200 × 256 / 500 = 102.4, so 102
  // high.
  QImage firstEdit = sampleImage(500, 200);
  firstEdit.fill(Qt::red);
  const CaptureRecord edited = library->saveEditedCapture(record, firstEdit, {{"version", 1}}, 2);
  EXPECT_EQ(contents(original), untouched);
  EXPECT_EQ(contents(document), QByteArray(R"({"version":1})"));
  EXPECT_EQ(edited.width, 500);
  EXPECT_EQ(edited.height, 200);
  EXPECT_EQ(edited.sizeBytes, QFileInfo(library->captureFilePath(record)).size());
  // Compares whole records: what the edit returns must equal what the database now holds.
  EXPECT_EQ(library->store().latest(), edited);
  EXPECT_EQ(QImageReader(library->thumbnailPath(record.id)).size(), QSize(256, 102));

  QImage secondEdit = sampleImage(100, 100);
  // An original already exists by now. Storing it again would replace the untouched capture with
  // the red first edit, and the real original would be lost.
  library->saveEditedCapture(edited, secondEdit, {{"version", 2}}, 2);
  EXPECT_EQ(contents(original), untouched);
  EXPECT_EQ(QImageReader(library->captureFilePath(record)).size(), QSize(100, 100));
  EXPECT_EQ(storedHorizontalDpi(library->captureFilePath(record)), 144);
  EXPECT_EQ(contents(document), QByteArray(R"({"version":2})"));
  // A leftover temporary file whose name does not start with the capture's id fails here.
  for (const QString& file : filesBelow(library->captures()))
    EXPECT_TRUE(file.startsWith(record.id) || file.startsWith("thumbs/" + record.id))
        << file.toStdString();
  EXPECT_EQ(modeOf(document), 0600u);
  EXPECT_EQ(modeOf(original), 0600u);
}

TEST_F(LibraryTest, EditingAJpegStoresAPngOriginalAndStaysJpeg) {
  auto library = open();
  const CaptureRecord record = library->saveImageCapture(sampleImage(), true, 1);
  // The scale differs from the save's on purpose: the original is re-encoded as PNG at the edit's
  // scale, so it carries 72 × 3 = 216 dpi and not 72.
  library->saveEditedCapture(record, sampleImage(80, 60), {}, 3);
  QImageReader original(library->captures() + "/" + record.id + ".orig.png");
  // JPEG bytes merely copied to the .png name would be reported as jpeg.
  EXPECT_EQ(original.format(), "png");
  EXPECT_EQ(original.size(), QSize(400, 300));
  EXPECT_EQ(storedHorizontalDpi(original.fileName()), 216);
  QImageReader capture(library->captureFilePath(record));
  EXPECT_EQ(capture.format(), "jpeg");
  EXPECT_EQ(capture.size(), QSize(80, 60));
}

TEST_F(LibraryTest, DeleteCaptureFilesRemovesEverySidecarAndNeverFails) {
  auto library = open();
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const CaptureRecord record = addOldCapture(*library, "none", 0, now);
  // Created at the same moment as the first record, so only the id tells the two apart.
  const CaptureRecord neighbour = addOldCapture(*library, "none", 0, now);
  library->deleteCaptureFiles(record);
  EXPECT_FALSE(anyExists(sidecars(*library, record)));
  EXPECT_TRUE(QFile::exists(library->captureFilePath(neighbour)));
  // The limit lies one second past the creation time both rows share, so both count as older.
  EXPECT_EQ(library->store().olderThan(now.addSecs(1)).size(), 2);  // rows untouched
  // The files are already gone, and deleting them again must not be an error.
  EXPECT_NO_THROW(library->deleteCaptureFiles(record));
}

TEST_F(LibraryTest, PurgeRemovesExpiredCapturesButKeepsLinksAndRunningUploads) {
  auto library = open();
  // A fixed clock puts each record at an exact distance from the 30-day limit: 31 days is past it,
  // 29 is not, and exactly 30 is still kept.
  const QDateTime now(QDate(2025, 6, 1), QTime(8, 0), Qt::UTC);
  const CaptureRecord uploaded = addOldCapture(*library, "uploaded", 31, now);
  const CaptureRecord failed = addOldCapture(*library, "failed", 31, now);
  const CaptureRecord uploading = addOldCapture(*library, "uploading", 31, now);
  const CaptureRecord recent = addOldCapture(*library, "none", 29, now);
  CaptureRecord atCutoff = addOldCapture(*library, "none", 30, now);

  // Zero or negative days turn expiry off; they do not mean that everything has expired.
  for (int days : {0, -3}) EXPECT_EQ(library->purgeExpired(days, now), 0);
  EXPECT_EQ(library->store().olderThan(now).size(), 5);

  // The count is of expired rows handled, not of rows deleted. The uploaded capture loses its
  // files but keeps its row and so its link, the failed one loses both, and the running upload
  // keeps both.
  EXPECT_EQ(library->purgeExpired(30, now), 3);
  EXPECT_FALSE(anyExists(sidecars(*library, uploaded)));
  EXPECT_FALSE(anyExists(sidecars(*library, failed)));
  EXPECT_TRUE(QFile::exists(library->captureFilePath(uploading)));
  EXPECT_TRUE(QFile::exists(library->captureFilePath(recent)));
  EXPECT_TRUE(QFile::exists(library->captureFilePath(atCutoff)));
  QStringList remaining;
  for (const auto& r : library->store().olderThan(now)) remaining << r.id;
  // Ids are random, so both lists are sorted before they are compared.
  remaining.sort();
  QStringList expected{uploaded.id, uploading.id, recent.id, atCutoff.id};
  expected.sort();
  EXPECT_EQ(remaining, expected);

  // The uploaded row (and the running upload) are read again by the next purge.
  EXPECT_EQ(library->purgeExpired(30, now), 2);
}
