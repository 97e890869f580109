/*
 * Checks how the program's information list is read from a JSON file, where that file is looked
 * for, and how the list used by the whole process is swapped. Absent keys give an empty string,
 * and a file that can't be used gives a list that isn't loaded instead of a failure.
 */
#include "platform/info/Info.h"
#include "tests/support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

QString writeFile(const QTemporaryDir& dir, const QByteArray& text) {
  const QString path = dir.path() + "/Info.json";
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(text);
  // The QFile is closed as it goes out of scope, so the text is on disk before the caller reads
  // it.
  return path;
}

TEST(Info, ReadsTheBuildsKeysAndLeavesOutAbsentOnes) {
  QTemporaryDir dir;
  JsonFileInfo info(writeFile(
      dir, R"({"OrvixelVersion": "1.0.0", "OrvixelAPIURL": "https://api.example", "n": 3})"));
  EXPECT_TRUE(info.loaded());
  EXPECT_EQ(info.string(InfoKey::version), "1.0.0");
  EXPECT_EQ(info.value(InfoKey::apiURL), QString("https://api.example"));
  EXPECT_FALSE(info.contains(InfoKey::crashEndpoint));
  EXPECT_EQ(info.string(InfoKey::crashEndpoint), "");
  // A JSON number is handed out as text.
  EXPECT_EQ(info.string("n"), "3");
}

TEST(Info, MissingOrBrokenFilesGiveAnEmptyListAndALogLine) {
  QTemporaryDir dir;
  // The first text is valid JSON but an array where an object is needed; the second doesn't parse.
  for (const QByteArray& text : {QByteArray("[1,2]"), QByteArray("{broken")}) {
    // Must exist before the list is built, because reading and logging happen in the constructor.
    test::LogCapture log;
    JsonFileInfo info(writeFile(dir, text));
    EXPECT_FALSE(info.loaded());
    EXPECT_FALSE(info.contains(InfoKey::version));
    EXPECT_TRUE(log.contains("information list"));
  }
  JsonFileInfo missing(dir.path() + "/nothing.json");
  EXPECT_FALSE(missing.loaded());
}

TEST(Info, IsFoundBesideTheProgramThenInTheInstalledDataFolder) {
  QTemporaryDir root;
  QDir(root.path()).mkpath("bin");
  QDir(root.path()).mkpath("share/orvixel");
  const QString bin = root.path() + "/bin";
  EXPECT_EQ(JsonFileInfo::locate(bin), "");
  QFile installed(root.path() + "/share/orvixel/Info.json");
  ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
  installed.close();
  EXPECT_EQ(JsonFileInfo::locate(bin), root.path() + "/share/orvixel/Info.json");
  QFile beside(bin + "/Info.json");
  ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
  beside.close();
  // With both files present, the one beside the program wins.
  EXPECT_EQ(JsonFileInfo::locate(bin), bin + "/Info.json");
}

TEST(Info, TheProcessWideListCanBeReplaced) {
  auto previous = setInfo(
      std::make_unique<MemoryInfo>(QMap<QString, QString>{{InfoKey::cloudURL, "file:///x"}}));
  EXPECT_EQ(info().string(InfoKey::cloudURL), "file:///x");
  EXPECT_FALSE(info().contains(InfoKey::apiURL));
  // Later tests share this process, so the former list has to go back.
  setInfo(std::move(previous));
}

}  // namespace
}  // namespace orvixel
