// The token store against the Secret Service of the test desktop (scripts/test-env), and
// without any Secret Service at all.

#include "OrvixelAPI/TokenStore.h"
#include "platform/keychain/SecretStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

using orvixel::api::TokenStore;

namespace {

// The parent test sets this in the environment of the process it starts; without it the child test
// skips itself, so a normal run of the binary passes it by.
constexpr const char* kChildFlag = "ORVIXEL_KEYCHAIN_CHILD";

// Asks the keyring through a separate program, so a saved token is checked without going through
// TokenStore's own read. A missing item shows as empty output with a nonzero exit code.
void lookup(QByteArray* out, int* code) {
  QProcess tool;
  tool.start("secret-tool", {"lookup", "service", "app.orvixel.token", "account", "default"});
  tool.waitForFinished(20'000);
  *out = tool.readAllStandardOutput();
  *code = tool.exitCode();
}

}  // namespace

TEST(SecretService, SavedTokenIsTheKeyringItemAndClearRemovesIt) {
  TokenStore::clear();
  TokenStore::save("first");
  TokenStore::save("abc-from-test");
  EXPECT_EQ(TokenStore::read(), "abc-from-test");
  QByteArray out;
  int code = 0;
  lookup(&out, &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out.trimmed(), "abc-from-test");

  TokenStore::save("");
  EXPECT_EQ(TokenStore::read(), QString(""));

  TokenStore::clear();
  EXPECT_FALSE(TokenStore::read());
  lookup(&out, &code);
  EXPECT_TRUE(out.isEmpty());
  EXPECT_NE(code, 0);
}

TEST(SecretService, WithoutASecretServiceReadsNothingAndSaveFails) {
  QTemporaryDir runtime;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The variables are removed from a copy of the environment that goes to a child process, because
  // this process still needs its own bus and display.
  env.remove("DBUS_SESSION_BUS_ADDRESS");
  env.remove("DISPLAY");
  // A D-Bus client may also look for a bus socket in the runtime directory, so the child gets a
  // fresh, empty one.
  env.insert("XDG_RUNTIME_DIR", runtime.path());
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert(kChildFlag, "1");
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=SecretServiceChild.WithoutBus"});
  ASSERT_TRUE(child.waitForFinished(30'000));
  const QByteArray output = child.readAll();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  // A skipped test, or a filter that matches nothing, also exits with 0, so only this line of
  // output proves that the child test ran.
  EXPECT_TRUE(output.contains("[       OK ] SecretServiceChild.WithoutBus"))
      << output.toStdString();
}

// Runs only as the child of the test above, in an environment without a session bus.
TEST(SecretServiceChild, WithoutBus) {
  if (qEnvironmentVariableIsEmpty(kChildFlag)) GTEST_SKIP() << "runs as a child process only";
  EXPECT_FALSE(TokenStore::read());
  try {
    TokenStore::save("never");
    FAIL() << "the save succeeded";
  } catch (const TokenStore::KeychainError& e) {
    EXPECT_NE(e.status, 0);
  }
  // Unlike save, clear has to stay quiet when there is no service to reach.
  EXPECT_NO_THROW(TokenStore::clear());
}
