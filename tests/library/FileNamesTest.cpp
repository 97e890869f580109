/*
 * Checks how a capture's title or the file name template becomes a shown name, a usable file name
 * and finally an exported file. The naming tests use records from makeRecord, which have no stored
 * file, while the export tests first save a real PNG through screenshot(). Settings are changed
 * through the fixture's defaults between calls, and the next call has to follow them. Exports go
 * to a second temporary folder, apart from the library's own.
 */
#include "LibraryFixture.h"
#include "Orvixel/library/FileNames.h"
#include "Orvixel/library/Library.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orvixel;
using orvixel::test::makeRecord;
using orvixel::test::ScopedDefaults;

namespace {

// 31 January 2025, 14:05:09 local time.
const QDateTime kDate(QDate(2025, 1, 31), QTime(14, 5, 9));

// Members are destroyed in reverse order, so the library goes before the folder and the defaults
// it was built on. The test framework builds a new fixture for each test, so settings and files do
// not carry over.
struct FileNamesTest : ::testing::Test {
  ScopedDefaults defaults;
  QTemporaryDir dir;
  Library library{dir.filePath("Orvixel"), true};

  // A stored PNG screenshot at the given resolution.
  CaptureRecord screenshot(double scale, std::optional<QString> title = std::nullopt) {
    CaptureRecord record =
        library.saveImageCapture(QImage(8, 8, QImage::Format_RGB32), false, scale);
    // Only the returned copy gets the title; nothing is written back to the store. That is enough
    // here because the naming and export calls take the record as an argument.
    record.title = title;
    return record;
  }
};

}  // namespace

TEST_F(FileNamesTest, TemplateExpansion) {
  // Hour 0 has to read as 12 AM on the 12-hour clock, just as 14 reads as 02 PM.
  const QDateTime midnight(QDate(2025, 1, 31), QTime(0, 7, 0));
  struct Case {
    QString templ;
    QDateTime date;
    QString expected;
  };
  // Codes are read from left to right: in "%%%Y" the first two signs give one percent sign and
  // "%Y" then gives 2025. Unknown codes and a lone percent sign at the end stay as typed, while
  // slashes and colons become dashes. Spaces, tabs and no-break spaces are trimmed at the ends,
  // but a line break is kept.
  const Case cases[] = {
      {kBuiltInFileNameTemplate, kDate, "Orvixel 2025-01-31 at 14.05.09"},
      {"%I.%M %p", kDate, "02.05 PM"},
      {"%I %p", midnight, "12 AM"},
      {"%A, %d %B %Y", kDate, "Friday, 31 January 2025"},
      {"%a %b %y", kDate, "Fri Jan 25"},
      {"%Y/%m/%d", kDate, "2025-01-31"},
      {"%H:%M", kDate, "14-05"},
      {"100%", kDate, "100%"},
      {"%%d", kDate, "%d"},
      {"%Q", kDate, "%Q"},
      {"%%%Y", kDate, "%2025"},
      {"%S%", kDate, "09%"},
      {"\t  shot %S \u00a0", kDate, "shot 09"},
      {"line\n", kDate, "line\n"},
      {"   ", kDate, "Orvixel 2025-01-31 at 14.05.09"},
      {"", kDate, "Orvixel 2025-01-31 at 14.05.09"},
      {"%e\u0301x", kDate, "%e\u0301x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Library::formatFileName(c.templ, c.date), c.expected) << c.templ.toStdString();
}

TEST_F(FileNamesTest, RecordNamesComeFromTitleOrTemplate) {
  // The record holds the date in UTC, yet the expected name shows 14.05.09, so formatting has to
  // convert back to local time.
  CaptureRecord record = makeRecord(kDate.toUTC());
  EXPECT_EQ(Library::fileNameForRecord(record), "Orvixel 2025-01-31 at 14.05.09");
  defaults->setValue("fileNameTemplate", "Shot %H%M");
  EXPECT_EQ(Library::fileNameForRecord(record), "Shot 1405");
  defaults->setValue("fileNameTemplate", "");
  EXPECT_EQ(Library::fileNameForRecord(record), "Orvixel 2025-01-31 at 14.05.09");
  record.title = "  a/b: c  ";
  EXPECT_EQ(Library::fileNameForRecord(record), "  a/b: c  ");  // shown as typed
  // The base name differs from the shown name only in its separators: the slash and the colon
  // become dashes, and the outer spaces stay.
  EXPECT_EQ(Library::fileNameBaseForRecord(record), "  a-b- c  ");
}

TEST_F(FileNamesTest, TitlesBecomeOneSafeFileNameComponent) {
  const CaptureRecord untitled = makeRecord(kDate.toUTC());
  struct Case {
    QString title;
    QString base;
  };
  // Slashes and the NUL character are replaced one for one. "." and ".." contain nothing to
  // replace but name directories, so they fall back to the template.
  const Case cases[] = {
      {"Trip notes", "Trip notes"},
      {"../../etc/x", "..-..-etc-x"},
      {QString("nul") + QChar(0) + "byte", "nul-byte"},
      {"..", "Orvixel 2025-01-31 at 14.05.09"},
      {".", "Orvixel 2025-01-31 at 14.05.09"},
      {"", "Orvixel 2025-01-31 at 14.05.09"},
  };
  for (const Case& c : cases) {
    CaptureRecord record = untitled;
    record.title = c.title;
    EXPECT_EQ(Library::fileNameBaseForRecord(record), c.base) << c.title.toStdString();
  }
  // The limit is 255 bytes, not characters. ".png" takes 4 and leaves 251; "é" needs 2 bytes, so
  // 125 whole letters fit, and 250 + 4 gives 254.
  EXPECT_EQ(fitFileName(QString(300, QChar(u'é')), ".png").toUtf8().size(), 254);
  EXPECT_EQ(fitFileName("short", ".png"), "short.png");
}

TEST_F(FileNamesTest, ExportNameSuffixFollowsStoredResolution) {
  struct Case {
    double scale;
    QString kind;
    bool suffix2x;
    QString expected;
  };
  // A fractional scale is rounded, so 2.5 gives "@3x". Scale 1, recordings and a switched-off
  // setting give no suffix.
  const Case cases[] = {
      {2, "image", true, "Trip notes@2x"},   {1, "image", true, "Trip notes"},
      {2.5, "image", true, "Trip notes@3x"}, {3, "image", true, "Trip notes@3x"},
      {2, "image", false, "Trip notes"},     {2, "video", true, "Trip notes"},
      {2, "gif", true, "Trip notes"},
  };
  for (const Case& c : cases) {
    defaults->setValue("suffix2x", c.suffix2x);
    CaptureRecord record = screenshot(c.scale, "Trip notes");
    record.kind = c.kind;
    EXPECT_EQ(library.exportName(record), c.expected) << c.scale << " " << c.kind.toStdString();
  }
  // This record has no stored file to take a resolution from, so the plain title is expected
  // although the last case left the suffix setting on.
  CaptureRecord missing = makeRecord(kDate.toUTC());
  missing.title = "Gone";
  EXPECT_EQ(library.exportName(missing), "Gone");
}

TEST_F(FileNamesTest, ExportNumbersInsteadOfReplacingAndStaysInTheFolder) {
  const CaptureRecord record = screenshot(1, "Name");
  QTemporaryDir out;
  // With the plain name and number 2 both occupied, the first free name is number 3.
  for (const char* existing : {"Name.png", "Name (2).png"}) {
    QFile file(out.filePath(existing));
    file.open(QIODevice::WriteOnly);
    file.write("mine");
  }
  const QString landed = library.exportCapture(record, out.path());
  EXPECT_EQ(landed, out.filePath("Name (3).png"));
  EXPECT_TRUE(QFile::exists(library.captureFilePath(record)));  // copied, not moved
  QFile first(out.filePath("Name.png"));
  first.open(QIODevice::ReadOnly);
  EXPECT_EQ(first.readAll(), "mine");

  // The copy leaves the private library with the user's ordinary mode.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  struct stat info {};
  ::stat(QFile::encodeName(landed).constData(), &info);
  // The mask can only be read by setting it, hence the two umask calls. With a mask of 022 the
  // expected mode is 0644.
  EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask);

  // The slash in the title becomes a dash, so the name stays a single component and cannot lead to
  // the parent folder.
  CaptureRecord escaping = screenshot(1, "../escaped");
  const QString inside = library.exportCapture(escaping, out.path());
  EXPECT_EQ(QFileInfo(inside).absolutePath(), QFileInfo(out.path()).absoluteFilePath());
  EXPECT_EQ(QFileInfo(inside).fileName(), "..-escaped.png");

  CaptureRecord longTitle = screenshot(1, QString(400, QChar('x')));
  // 251 letters and the 4 bytes of ".png" make 255. This call also leaves the file that the next
  // export collides with; there the title has to give up more letters so that " (2)" still fits
  // before the extension.
  EXPECT_EQ(QFileInfo(library.exportCapture(longTitle, out.path())).fileName().size(), 255);
  EXPECT_EQ(QFileInfo(library.exportCapture(longTitle, out.path())).fileName().right(9),
            "x (2).png");
}

TEST_F(FileNamesTest, ExportFailuresAreThrown) {
  const CaptureRecord record = screenshot(1, "Name");
  QTemporaryDir out;
  EXPECT_THROW(library.exportCapture(record, out.filePath("no/such/folder")), FileWriteError);
  CaptureRecord gone = record;
  // The record still names its file after the file is deleted, so the export finds no source to
  // copy.
  library.deleteCaptureFiles(gone);
  EXPECT_THROW(library.exportCapture(gone, out.path()), FileWriteError);
}
