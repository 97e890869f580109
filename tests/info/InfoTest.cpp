#include "platform/info/Info.h"
#include "tests/support/LogCapture.h"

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
  EXPECT_EQ(info.string("n"), "3");
}

TEST(Info, MissingOrBrokenFilesGiveAnEmptyListAndALogLine) {
  QTemporaryDir dir;
  for (const QByteArray& text : {QByteArray("[1,2]"), QByteArray("{broken")}) {
    test::LogCapture log;
    JsonFileInfo info(writeFile(dir, text));
    EXPECT_FALSE(info.loaded());
    EXPECT_FALSE(info.contains(InfoKey::version));
    EXPECT_TRUE(log.contains("information list"));
  }
  JsonFileInfo missing(dir.path() + "/nothing.json");
  EXPECT_FALSE(missing.loaded());
}

TEST(Info, TheProcessWideListCanBeReplaced) {
  auto previous = setInfo(
      std::make_unique<MemoryInfo>(QMap<QString, QString>{{InfoKey::cloudURL, "file:///x"}}));
  EXPECT_EQ(info().string(InfoKey::cloudURL), "file:///x");
  EXPECT_FALSE(info().contains(InfoKey::apiURL));
  setInfo(std::move(previous));
}

}  // namespace
}  // namespace orvixel
