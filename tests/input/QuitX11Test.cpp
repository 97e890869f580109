// The global shortcuts end while the application's X connection is open, whether the program
// quits through its event loop or its application object goes without one.

#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(QuitX11, GlobalShortcutsEndBeforeTheXConnectionCloses) {
  for (const char* mode : {"loop", "no-loop"}) {
    SCOPED_TRACE(mode);
    QProcess child;
    child.start(QUIT_CHILD, {mode});
    ASSERT_TRUE(child.waitForFinished(20'000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("ended with the connection open")) << output.toStdString();
  }
}

}  // namespace
