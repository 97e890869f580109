/*
 * Exercises AutostartLoginItem against a temporary configuration directory, so that entries land
 * there and not in the user's own autostart folder. The fixture points XDG_CONFIG_HOME at it and
 * creates an executable program file before each test. The tests then go through registering,
 * reading back the status, editing the entry by hand and removing it.
 */
#include "platform/core/Error.h"
#include "platform/session/LoginItem.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

class LoginItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    // A program file with a space and a percent sign, which the Exec line must quote.
    program_ = bin_.path() + "/my apps/or%vixel";
    QDir().mkpath(bin_.path() + "/my apps");
    QFile f(program_);
    f.open(QIODevice::WriteOnly);
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  void TearDown() override { qputenv("XDG_CONFIG_HOME", previous_); }
  // An entry that cannot be opened reads as empty, so the content checks fail instead.
  QByteArray fileContent() const {
    QFile f(AutostartLoginItem::filePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QTemporaryDir config_, bin_;
  QString program_;
  QByteArray previous_;
};

TEST_F(LoginItemTest, RegisterWritesTheAutostartEntryAndUnregisterRemovesIt) {
  AutostartLoginItem item(program_);
  EXPECT_EQ(AutostartLoginItem::filePath(),
            config_.path() + "/autostart/app.orvixel.Orvixel.desktop");
  EXPECT_EQ(item.status(), LoginItemStatus::NotRegistered);
  item.registerItem();
  EXPECT_EQ(item.status(), LoginItemStatus::Enabled);
  const QByteArray entry = fileContent();
  EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
  // In an Exec line a percent sign starts a field code, so or%vixel must appear as or%%vixel; the
  // quotes keep the path with its space one argument. replace() also changes program_ itself.
  EXPECT_TRUE(entry.contains("Exec=\"" + program_.replace("%", "%%").toUtf8() + "\"\n"));
  item.unregisterItem();
  EXPECT_EQ(item.status(), LoginItemStatus::NotRegistered);
  EXPECT_FALSE(QFile::exists(AutostartLoginItem::filePath()));
  item.unregisterItem();  // nothing to remove is not an error
}

TEST_F(LoginItemTest, AnEntrySwitchedOffElsewhereCountsAsNotRegistered) {
  AutostartLoginItem item(program_);
  item.registerItem();
  // Hidden=true in a desktop entry means the same as deleting the file.
  QFile f(AutostartLoginItem::filePath());
  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write("Hidden=true\n");
  f.close();
  EXPECT_EQ(item.status(), LoginItemStatus::NotRegistered);
  item.registerItem();  // turning it on again rewrites the entry
  EXPECT_EQ(item.status(), LoginItemStatus::Enabled);
}

TEST_F(LoginItemTest, AMissingProgramIsNotFoundAndCannotBeRegistered) {
  AutostartLoginItem item(bin_.path() + "/gone");
  EXPECT_EQ(item.status(), LoginItemStatus::NotFound);
  try {
    item.registerItem();
    // FAIL() records the failure and returns; by default it throws nothing the catch below could
    // take.
    FAIL() << "expected an error";
  } catch (const Error& e) {
    EXPECT_FALSE(e.description().isEmpty());
  }
  EXPECT_EQ(item.status(), LoginItemStatus::NotFound);
  EXPECT_FALSE(QFile::exists(AutostartLoginItem::filePath()));
}

}  // namespace
}  // namespace orvixel
