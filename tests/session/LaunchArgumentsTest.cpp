/*
 * Feeds argument lists to LaunchArguments::parse and compares the replace flag and URL list that
 * come back.
 */
#include "platform/session/SingleInstance.h"

#include <QDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

TEST(LaunchArguments, ParsesReplaceUrlsAndPaths) {
  struct Case {
    QStringList args;
    bool replace;
    QStringList urls;
  };
  const QString cwdFile =
      QUrl::fromLocalFile(QDir::current().absoluteFilePath("shot.png")).toString();
  // The program name yields no URL. Text with a scheme stays as typed, so Capture-Area keeps its
  // capitals; a path becomes a file URL, a relative one taken from the current directory. After
  // "--" even "--replace" is a path, and the unknown option is dropped.
  const Case cases[] = {
      {{"orvixel"}, false, {}},
      {{"orvixel", "--replace"}, true, {}},
      {{"orvixel", "orvixel://Capture-Area/x?y", "--replace"},
       true,
       {"orvixel://Capture-Area/x?y"}},
      {{"orvixel", "shot.png"}, false, {cwdFile}},
      {{"orvixel", "/tmp/a b.png"}, false, {"file:///tmp/a b.png"}},
      {{"orvixel", "--", "--replace"},
       false,
       {QUrl::fromLocalFile(QDir::current().absoluteFilePath("--replace")).toString()}},
      {{"orvixel", "--future-option", "https://x.example"}, false, {"https://x.example"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const auto parsed = LaunchArguments::parse(c.args);
    EXPECT_EQ(parsed.replace, c.replace);
    EXPECT_EQ(parsed.urls, c.urls);
  }
}

}  // namespace
}  // namespace orvixel
