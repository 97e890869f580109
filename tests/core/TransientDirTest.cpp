/*
 * Checks where the transient folder is made, which permissions it gets, and that neither paths nor
 * links lead out of it. The fixture points XDG_CACHE_HOME at a fresh temporary folder before each
 * test, so the functions work below that instead of in the user's cache.
 */
#include "platform/core/TransientDir.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace orvixel {
namespace {

namespace fs = std::filesystem;

class TransientDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The environment belongs to the whole process, so the old value is put back before the
    // temporary folder disappears.
    previous_ = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", cache_.path().toUtf8());
  }
  void TearDown() override { qputenv("XDG_CACHE_HOME", previous_); }
  static fs::perms mode(const QString& path) {
    // symlink_status reports on a link itself instead of its target.
    return fs::symlink_status(path.toStdString()).permissions() & fs::perms::mask;
  }
  QTemporaryDir cache_;
  QByteArray previous_;
};

TEST_F(TransientDirTest, IsAPrivateFolderInTheCache) {
  const QString dir = transientDir();
  EXPECT_EQ(dir, cache_.path() + "/Orvixel/tmp");
  EXPECT_EQ(mode(dir), fs::perms::owner_all);
  // A folder that was made too open is repaired.
  fs::permissions(dir.toStdString(), fs::perms::all);
  transientDir();
  EXPECT_EQ(mode(dir), fs::perms::owner_all);

  const QString sub = transientSubdir("Drag/ABC");
  EXPECT_EQ(sub, dir + "/Drag/ABC");
  // The parent level is checked too, since one call creates both Drag and ABC.
  EXPECT_EQ(mode(dir + "/Drag"), fs::perms::owner_all);
  EXPECT_EQ(mode(sub), fs::perms::owner_all);
  QFile file(sub + "/a.png");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  EXPECT_TRUE(restrictToOwner(file.fileName()));
  EXPECT_EQ(mode(file.fileName()), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(TransientDirTest, SubfoldersNeverLeaveTheTransientFolder) {
  // "a/../../x" starts inside but climbs out: a/.. is the transient folder, and the next .. is
  // Orvixel, so it would create Orvixel/x, as "../x" would. The empty path and "." name the
  // transient folder itself, not a subfolder.
  for (const char* bad : {"../x", "a/../../x", "/etc", "", "."}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(transientSubdir(bad).isEmpty());
  }
  EXPECT_FALSE(QDir(cache_.path() + "/Orvixel/x").exists());
}

TEST_F(TransientDirTest, EmptyingRemovesContentButNotWhatLinksPointTo) {
  const QString dir = transientDir();
  QTemporaryDir outside;
  QFile keep(outside.path() + "/keep.txt");
  ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
  keep.close();
  QDir().mkpath(dir + "/Drag/U1");
  QFile(dir + "/Drag/U1/a.png").open(QIODevice::WriteOnly);
  QFile(dir + "/.hidden").open(QIODevice::WriteOnly);
  // The link points to a folder with a file in it, so a removal that descends through links would
  // delete keep.txt.
  ASSERT_TRUE(QFile::link(outside.path(), dir + "/link"));

  emptyTransientDir();
  EXPECT_TRUE(QDir(dir).exists());
  EXPECT_TRUE(QDir(dir)
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                  .isEmpty());
  EXPECT_TRUE(QFile::exists(keep.fileName()));
}

TEST_F(TransientDirTest, APlantedLinkInPlaceOfTheFolderIsRefused) {
  QTemporaryDir elsewhere;
  QDir().mkpath(cache_.path() + "/Orvixel");
  // The link takes the folder's place before the first call, so accepting it would put transient
  // files in elsewhere.
  ASSERT_TRUE(QFile::link(elsewhere.path(), cache_.path() + "/Orvixel/tmp"));
  EXPECT_TRUE(transientDir().isEmpty());
}

}  // namespace
}  // namespace orvixel
