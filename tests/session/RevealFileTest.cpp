/*
 * Checks DesktopOpener::revealFile against a fake file manager on the session bus and a recorder
 * in place of the desktop opener. The file manager is asked first; when it is absent or answers
 * with a failure, the containing folder is opened instead.
 */
#include "tests/support/FakeFileManager.h"
#include "tests/support/ScopedDesktopOpener.h"

#include <QDBusConnection>
#include <QTest>

#include <optional>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

using test::FakeFileManager;

// One test: the cases take turns owning the file manager's bus name.
TEST(RevealFile, TheFileManagerShowsTheFileElseTheFolderOpens) {
  if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "needs a session bus";
  const QString path = QStringLiteral("/tmp/Orvixel clips/Orvixel 2026-01-02 at 10.00.00.gif");
  const QUrl folder = QUrl::fromLocalFile("/tmp/Orvixel clips");
  // The bus gets percent-encoded URIs, with each space as %20.
  const QStringList uris = {"file:///tmp/Orvixel%20clips/Orvixel%202026-01-02%20at%2010.00.00.gif"};
  {
    SCOPED_TRACE("a file manager shows it");
    FakeFileManager manager(false);
    ASSERT_TRUE(manager.registered);
    ScopedDesktopOpener opener;
    DesktopOpener::revealFile(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, 5000));
    EXPECT_EQ(manager.shown, QList<QStringList>{uris});
    QTest::qWait(100);  // a fallback, if any, would follow the answer at once
    EXPECT_TRUE(opener.opened().isEmpty());
  }
  for (const bool present : {false, true}) {
    SCOPED_TRACE(present ? "the file manager fails" : "no file manager");
    // Left empty in the first pass, so no fake manager is on the bus. In the second it holds one
    // that fails, which is destroyed when the pass ends.
    std::optional<FakeFileManager> manager;
    if (present) {
      manager.emplace(true);
      ASSERT_TRUE(manager->registered);
    }
    ScopedDesktopOpener opener;
    DesktopOpener::revealFile(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opener.opened().isEmpty(); }, 5000));
    EXPECT_EQ(opener.opened(), QList<QUrl>{folder});
    if (present) {
      EXPECT_EQ(manager->shown, QList<QStringList>{uris});
    }
  }
}

}  // namespace
}  // namespace orvixel
