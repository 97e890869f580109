/*
 * Writes small pictures into temporary editor folders and checks how wallpapers and attachments
 * are listed, imported, looked up by name, previewed and cached. Lookups take a bare file name and
 * resolve it within one folder, while absolute paths depend on the system list, which tests
 * replace through a global setting.
 */
#include "Orvixel/editor/WallpaperFiles.h"
#include "Orvixel/library/Library.h"
#include "tests/editor/RenderFixtures.h"
#include "tests/support/RunTask.h"

#include <QFile>
#include <QImageReader>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

// An upper-case UUID and an extension, which is captured for the import test.
const QRegularExpression kUuidName(
    "^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.(\\w+)$");

class WallpaperFilesTest : public ::testing::Test {
 protected:
  // The sources are global, so they are put back after each test, or the next one would list this
  // test's folder.
  void TearDown() override { setSystemWallpaperSources(defaultSystemWallpaperSources()); }
  test::EditorFilesFixture files_;
  const EditorFolders& folders_ = editorFolders();
  QImage picture_ = test::uniformImage(300, 200, Qt::blue);
};

TEST_F(WallpaperFilesTest, UserWallpapersAreSortedWithoutHiddenFiles) {
  EXPECT_TRUE(userWallpapers().isEmpty());  // no folder yet
  for (const char* name : {"b.png", ".hidden.png", "a.png"})
    files_.write(folders_.wallpapers, name, picture_);
  EXPECT_EQ(userWallpapers(), (QStringList{"a.png", "b.png"}));
}

TEST_F(WallpaperFilesTest, ImportKeepsTheExtensionRuleAndRefusesNonImages) {
  const QString jpg = files_.write(files_.root(), "photo.JPG", picture_);
  const QString bare = files_.write(files_.root(), "noextension", picture_);
  // The extension is kept in lower case, JPG becoming jpg; a file without one gets png.
  const auto named = kUuidName.match(importImageFile(jpg, folders_.wallpapers));
  ASSERT_TRUE(named.hasMatch());
  EXPECT_EQ(named.captured(1), "jpg");
  const QString plain = importImageFile(bare, folders_.attachments);
  EXPECT_TRUE(plain.endsWith(".png"));
  EXPECT_TRUE(QFileInfo::exists(folders_.attachments + "/" + plain));

  QFile text(files_.root() + "/notes.txt");
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a picture");
  text.close();
  EXPECT_THROW(importImageFile(text.fileName(), folders_.wallpapers), FileWriteError);
  // Still only the imported photo: the refused file left nothing behind.
  EXPECT_EQ(userWallpapers().size(), 1);

  const QString saved = saveImagePNG(picture_, folders_.attachments, 2);
  QImageReader reader(folders_.attachments + "/" + saved);
  EXPECT_EQ(reader.format(), "png");
  // Scale 2 is stored as 144 dots per inch. PNG keeps whole dots per metre, 5669 here, hence the
  // tolerance.
  EXPECT_NEAR(reader.read().dotsPerMeterX() * 0.0254, 144, 0.5);
}

TEST_F(WallpaperFilesTest, NamesStayInTheirFolders) {
  const QString inside = files_.write(folders_.attachments, "pic.png", picture_);
  files_.write(files_.root(), "secret.png", picture_);
  QFile::link(files_.root() + "/secret.png", folders_.attachments + "/link.png");
  EXPECT_EQ(attachmentFile("pic.png"), inside);
  // Refused are parent and nested paths, dot names, hidden files, the empty name, a link leading
  // out of the folder and a missing file.
  for (const char* bad :
       {"../secret.png", "..", ".", "", ".pic.png", "sub/pic.png", "link.png", "missing.png"})
    EXPECT_FALSE(attachmentFile(bad)) << bad;

  // Absolute wallpaper paths only when the system list has them.
  const QString system = files_.write(files_.root() + "/backgrounds", "sky.png", picture_);
  EXPECT_FALSE(wallpaperFile(system));
  setSystemWallpaperSources({{}, {files_.root() + "/backgrounds"}});
  EXPECT_EQ(wallpaperFile(system), system);
  EXPECT_FALSE(wallpaperFile(files_.root() + "/secret.png"));
}

TEST_F(WallpaperFilesTest, SystemListPutsCurrentPicturesFirstAndOnce) {
  const QString folder = files_.root() + "/backgrounds";
  const QString b = files_.write(folder, "b.jpg", picture_);
  const QString a = files_.write(folder, "a.png", picture_);
  files_.write(folder, "notes.txt", picture_);
  // The current picture b.jpg is also in the folder but listed once, ahead of a.png; the missing
  // current file and notes.txt are dropped.
  setSystemWallpaperSources({[b] { return QStringList{b, "/no/such/file.png"}; }, {folder}});
  EXPECT_EQ(systemWallpapers(), (QStringList{b, a}));
}

TEST_F(WallpaperFilesTest, PreviewsAreMadeOnceAndFilesAreMemoised) {
  // Slashes become underscores, so an absolute path gives one flat file name.
  EXPECT_EQ(wallpaperPreviewPath("/Library/Desktop Pictures/Sky.heic"),
            folders_.previews + "/_Library_Desktop Pictures_Sky.heic.png");
  files_.write(folders_.wallpapers, "wide.png", picture_);
  const auto preview = test::runTask(wallpaperPreview("wide.png"));
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->size(), QSize(120, 80));
  EXPECT_TRUE(QFileInfo::exists(wallpaperPreviewPath("wide.png")));
  QFile::remove(folders_.wallpapers + "/wide.png");
  EXPECT_TRUE(test::runTask(wallpaperPreview("wide.png")));  // from the stored preview
  EXPECT_FALSE(test::runTask(wallpaperPreview("../wide.png")));

  EffectCache effects;
  EXPECT_FALSE(cachedFileImage(files_.root() + "/missing.png", 3000, effects));
  // Asked twice, since a failure must not be cached.
  EXPECT_FALSE(cachedFileImage(files_.root() + "/missing.png", 3000, effects));
  EXPECT_EQ(effects.miscCount(), 0);
  const QString big = files_.write(files_.root(), "big.png", test::uniformImage(400, 100, Qt::red));
  // The limit applies to the longer side: 400 by 100 becomes 200 by 50. The full-size image is a
  // separate entry, giving two.
  EXPECT_EQ(cachedFileImage(big, 200, effects)->size(), QSize(200, 50));
  EXPECT_EQ(cachedFileImage(big, std::nullopt, effects)->size(), QSize(400, 100));
  EXPECT_EQ(effects.miscCount(), 2);
}

}  // namespace
}  // namespace orvixel
