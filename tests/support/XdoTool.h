#pragma once

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace orvixel::test {

// Runs xdotool with `args` (synthetic keys and pointer moves on the test desktop, window
// searches). Callers assert on the result, so a failed command stops their test:
// ASSERT_TRUE(xdotool({"key", "Escape"})).
inline testing::AssertionResult xdotool(const QStringList& args) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(QStringLiteral("xdotool"), args);
  if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0)
    return testing::AssertionFailure() << "xdotool " << args.join(' ').toStdString() << " failed";
  return testing::AssertionSuccess();
}

// What xdotool printed for `args` (a window search), trimmed; empty when it failed.
inline QString xdotoolOutput(const QStringList& args) {
  QProcess process;
  process.start(QStringLiteral("xdotool"), args);
  process.waitForFinished(10000);
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

}  // namespace orvixel::test
