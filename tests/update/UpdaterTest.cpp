/*
 * Drives the updater end to end against a local HTTP server: feed, archive download, signature
 * check, folder swap and relaunch. The fixture packs a small application folder, signs the archive
 * with a new key and serves both; makeUpdater() builds an updater pointed at that server, folder
 * and cache. A fake driver and a fake delegate record what they are told and supply the user's
 * answers, and relaunches are recorded too. Tests then read those lists and the content of
 * `bin/orvixel`, which is "old build" until an install puts "new build" there.
 */
#include "platform/update/Updater.h"

#include "platform/defaults/MemoryDefaults.h"
#include "platform/update/Installer.h"
#include "tests/support/RunTask.h"
#include "tests/support/StubHttpServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>

#include <gtest/gtest.h>

namespace orvixel {
namespace {

using test::StubHttpServer;

// Makes a fresh Ed25519 key on construction, so a second KeyPair stands for an unrelated signer.
struct KeyPair {
  QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, 0);
  QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, 0);
  KeyPair() {
    // sodium_init() returns 1 when the library is already set up, which happens from the second
    // KeyPair on, so a negative value alone means failure. It has to come before the key is
    // generated.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secretKey.data()));
  }
  QByteArray sign(const QByteArray& data) const {
    // A detached signature has a fixed length, so the buffer is sized up front and the length
    // output is passed as null.
    QByteArray out(crypto_sign_BYTES, 0);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(out.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(data.constData()), data.size(),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return out;
  }
};

// A failed ASSERT returns from this helper alone: the failure is recorded, but the calling code
// goes on.
void writeFile(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
}

// A file that cannot be opened reads as empty, so a comparison with a build marker then fails.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An application folder with `bin/orvixel` holding `marker`.
void makeAppFolder(const QString& root, const QByteArray& marker) {
  writeFile(root + "/bin/orvixel", marker);
  writeFile(root + "/share/orvixel/Info.json", "{}");
}

// Replies with `answer` before showUpdateFound() returns, so a check carries on with that choice
// without waiting for a user. Set `answer` before starting the check.
struct FakeDriver : UpdateUserDriver {
  QStringList shown;
  Choice answer = Choice::install;
  void showUpdateFound(const UpdateItem& item, const QVersionNumber&, bool gentle,
                       std::function<void(Choice)> reply) override {
    shown << "found " + item.displayVersion + (gentle ? " gently" : "");
    reply(answer);
  }
  void showUpToDate(const QVersionNumber&) override { shown << "up to date"; }
  void showError(const QString& message) override { shown << "error " + message; }
  // Records the call and leaves the reply unused, so an update that gets this far is not confirmed
  // from here.
  void showReadyToInstall(const UpdateItem& item, std::function<void(bool)>) override {
    shown << "ready " + item.displayVersion;
  }
};

struct FakeDelegate : UpdaterDelegate {
  QMap<QByteArray, QByteArray> headers;
  QStringList calls;
  std::function<void()> installNow;
  bool handlesQuitNotice = true;
  // Runs ahead of the feed request, which lets a test change `headers` after the updater was
  // built.
  void feedRequestWillStart(Updater& updater) override { updater.setHttpHeaders(headers); }
  bool willInstallUpdateOnQuit(const UpdateItem& item, std::function<void()> now) override {
    calls << "installOnQuit " + item.displayVersion;
    // Kept so that a test can play the "Restart Now" button later, at a moment of its choosing.
    installNow = std::move(now);
    return handlesQuitNotice;
  }
  bool supportsGentleScheduledUpdateReminders() override { return true; }
  void willShowUpdate(const UpdateItem& item, bool userInitiated) override {
    calls << QString("willShow %1 %2")
                 .arg(item.displayVersion)
                 .arg(userInitiated ? "user" : "scheduled");
  }
};

class UpdaterTest : public ::testing::Test {
 protected:
  // The order matters: both folders exist before tar runs, and the archive is read before
  // serveRelease(), which copies its bytes and writes its size into the feed.
  void SetUp() override {
    ASSERT_TRUE(temp.isValid());
    root = temp.filePath("Orvixel");
    makeAppFolder(root, "old build");
    makeAppFolder(temp.filePath("new/Orvixel"), "new build");
    // `-C` makes the paths inside the archive start at `Orvixel/` and not at the temporary folder.
    ASSERT_EQ(QProcess::execute("tar", {"-czf", temp.filePath("new.tar.gz"), "-C",
                                        temp.filePath("new"), "Orvixel"}),
              0);
    archive = readFile(temp.filePath("new.tar.gz"));
    serveRelease(keys.sign(archive));
  }

  // The feed offers 2.0.0 with `signature`; the archive is served as it is.
  void serveRelease(const QByteArray& signature) {
    const QByteArray feed =
        "<rss version=\"2.0\" xmlns:orvixel=\"https://orvixel.app/xml/update\"><channel><item>"
        "<title>Orvixel 2.0.0</title><orvixel:version>2.0.0</orvixel:version><enclosure url=\"" +
        server.url("/Orvixel-2.0.0.tar.gz").toEncoded() + "\" length=\"" +
        QByteArray::number(archive.size()) + "\" orvixel:signature=\"" + signature.toBase64() +
        "\"/></item></channel></rss>";
    const QByteArray body = archive;
    // Feed and archive are captured by value and stay as they were at this call. `redirectTarget`
    // is read through `this` when a request arrives, so a test may set it afterwards.
    server.setResponder([feed, body, this](const StubHttpServer::Request& request) {
      StubHttpServer::Response response;
      if (request.target == "/feed.xml")
        response.body = feed;
      else if (request.target == "/Orvixel-2.0.0.tar.gz")
        response.body = body;
      else if (request.target == "/moved") {
        response.status = 302;
        response.headers = {{"Location", redirectTarget}};
      } else
        response.status = 404;
      return response;
    });
  }

  // The updater owns the driver, so `driver` is valid only while the returned updater lives, and
  // another call points it at the new one.
  std::unique_ptr<Updater> makeUpdater(const QString& feedPath = "/feed.xml",
                                       const QString& authorizedHost = "127.0.0.1") {
    // Running version 1.0.0 makes the served 2.0.0 an update. The stub server's address is refused
    // by the configuration test, which passes no host and omits the last argument; with both given
    // it is accepted.
    auto config = UpdaterConfig::make(server.url(feedPath).toString(),
                                      QString::fromLatin1(keys.publicKey.toBase64()), "1.0.0", root,
                                      temp.filePath("cache"), authorizedHost, true);
    EXPECT_TRUE(config);
    auto driverOwner = std::make_unique<FakeDriver>();
    driver = driverOwner.get();
    auto updater = std::make_unique<Updater>(*config, &delegate, std::move(driverOwner), store);
    updater->setRelaunch([this](const QString& program) { relaunched << program; });
    return updater;
  }

  // googletest builds a new fixture for each test, so the folders, keys, server and stored
  // settings start fresh. Updaters are locals of the tests and are gone before the store and
  // delegate they were given.
  QTemporaryDir temp;
  QString root;
  QByteArray archive;
  KeyPair keys;
  StubHttpServer server;
  QByteArray redirectTarget;
  MemoryDefaults store;
  FakeDelegate delegate;
  FakeDriver* driver = nullptr;
  QStringList relaunched;
};

TEST_F(UpdaterTest, ConfiguredOnlyWithSafeFeedValidKeyAndAReplaceableFolder) {
  const QString key = QString::fromLatin1(keys.publicKey.toBase64());
  const QString cache = temp.filePath("cache");
  // The accepted baseline: the refusals below each spoil one argument of this call.
  EXPECT_TRUE(UpdaterConfig::make("https://updates.example/feed.xml", key, "1", root, cache, ""));
  EXPECT_FALSE(UpdaterConfig::make("", key, "1", root, cache, ""));
  EXPECT_FALSE(UpdaterConfig::make("http://updates.example/feed.xml", key, "1", root, cache, ""));
  EXPECT_FALSE(UpdaterConfig::make(server.url("/feed.xml").toString(), key, "1", root, cache, ""));
  EXPECT_FALSE(UpdaterConfig::make("https://updates.example/feed.xml", "", "1", root, cache, ""));
  EXPECT_FALSE(UpdaterConfig::make("https://updates.example/feed.xml", key, "1",
                                   temp.filePath("none"), cache, ""));
  // From the `bin` folder the result is its parent. A folder without the expected layout gives an
  // empty string.
  EXPECT_EQ(installer::installedRoot(root + "/bin"), QDir(root).absolutePath());
  EXPECT_EQ(installer::installedRoot(temp.path()), QString());
}

TEST_F(UpdaterTest, AVerifiedUpdateReplacesTheFolderAndRestarts) {
  auto updater = makeUpdater();
  test::runTask(updater->check(true));
  EXPECT_EQ(delegate.calls, QStringList{"willShow 2.0.0 user"});
  EXPECT_EQ(driver->shown, QStringList{"found 2.0.0"});
  // The relaunch is the last step and may come after the check task has ended, so wait for it
  // before reading the files.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !relaunched.isEmpty(); }, 5000));
  EXPECT_EQ(readFile(root + "/bin/orvixel"), "new build");
  // The program is started from the original path, not from wherever the new files were unpacked.
  EXPECT_EQ(relaunched, QStringList{root + "/bin/orvixel"});
  EXPECT_TRUE(QDir(temp.filePath("cache")).isEmpty());
  // Nothing of the swap is left beside the folder.
  QStringList left = QDir(temp.path()).entryList(QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
  // Sorting makes the comparison independent of the listing order; capitals come before lower
  // case. Hidden entries are listed too, so a leftover dot folder would show up here.
  left.sort();
  EXPECT_EQ(left, QStringList({"Orvixel", "cache", "new"}));
}

TEST_F(UpdaterTest, AnUpdateWhoseSignatureFailsIsNeverInstalled) {
  const KeyPair stranger;
  QByteArray tampered = archive;
  // One flipped bit gives a signature by the right key over nearly the same bytes, which still
  // must not pass for the served archive.
  tampered[tampered.size() / 2] = tampered[tampered.size() / 2] ^ 0x40;
  const struct {
    const char* what;
    QByteArray signature;
  } cases[] = {{"signed by another key", stranger.sign(archive)},
               {"signature of other bytes", keys.sign(tampered)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs its own feed and a new updater. The new updater brings a new driver, whose
    // list starts empty.
    serveRelease(c.signature);
    auto updater = makeUpdater();
    test::runTask(updater->check(true));
    // The refusal ends in the error shown to the user.
    (void)QTest::qWaitFor([&] { return driver->shown.size() >= 2; }, 3000);
    EXPECT_EQ(readFile(root + "/bin/orvixel"), "old build");
    EXPECT_TRUE(relaunched.isEmpty());
    EXPECT_FALSE(updater->pendingUpdate());
    // The update is announced first and refused afterwards: entry 0 is the "found" line, entry 1
    // the error. ASSERT guards the index used next.
    ASSERT_EQ(driver->shown.size(), 2);
    EXPECT_TRUE(driver->shown[1].startsWith("error "));
    // The refused archive must not stay behind as something to install on quit.
    EXPECT_FALSE(updater->installPending());
  }
}

TEST_F(UpdaterTest, ADownloadChangedInTheCacheIsNotInstalledOnQuit) {
  auto updater = makeUpdater();
  // With this setting a scheduled check downloads the update and holds it for the quit, without
  // asking the driver. It is set after construction, so the updater has to read it later than
  // that.
  store.setValue(Updater::automaticDownloadsKey, true);
  test::runTask(updater->check(false));
  ASSERT_TRUE(updater->pendingUpdate());
  EXPECT_EQ(delegate.calls, QStringList{"installOnQuit 2.0.0"});
  const QString cached = temp.filePath("cache/Orvixel-2.0.0.tar.gz");
  QByteArray changed = readFile(cached);
  // The bit is flipped after the download was accepted, so the refusal has to come from
  // installPending() itself.
  changed[100] = changed[100] ^ 1;
  writeFile(cached, changed);
  EXPECT_FALSE(updater->installPending());
  EXPECT_EQ(readFile(root + "/bin/orvixel"), "old build");
}

TEST_F(UpdaterTest, ScheduledDownloadInstallsOnQuitOrAtOnce) {
  auto updater = makeUpdater();
  store.setValue(Updater::automaticDownloadsKey, true);
  test::runTask(updater->check(false));
  // The callback is set once the delegate has been told of the waiting update; calling an empty
  // std::function below would throw.
  ASSERT_TRUE(delegate.installNow);
  EXPECT_EQ(readFile(root + "/bin/orvixel"), "old build");  // "Later": waits for the quit
  delegate.installNow();                                    // "Restart Now"
  // Read without any waiting: the swap is complete when installNow() returns.
  EXPECT_EQ(readFile(root + "/bin/orvixel"), "new build");
  EXPECT_EQ(relaunched.size(), 1);
}

TEST_F(UpdaterTest, ScheduledChecksWithoutDownloadShowGentlyAndRespectSkips) {
  auto updater = makeUpdater();
  // Choosing skip makes the updater remember this version, which the second scheduled check below
  // relies on.
  driver->answer = UpdateUserDriver::Choice::skip;
  test::runTask(updater->check(false));
  EXPECT_EQ(delegate.calls, QStringList{"willShow 2.0.0 scheduled"});
  EXPECT_EQ(driver->shown, QStringList{"found 2.0.0 gently"});
  test::runTask(updater->check(false));  // skipped: not shown again
  EXPECT_EQ(driver->shown.size(), 1);
  driver->answer = UpdateUserDriver::Choice::later;
  test::runTask(updater->check(true));  // the user asks: shown anyway
  EXPECT_EQ(driver->shown.size(), 2);
  EXPECT_EQ(readFile(root + "/bin/orvixel"), "old build");
}

TEST_F(UpdaterTest, UpToDateIsShownOnlyWhenTheUserAsked) {
  // Built by hand because makeUpdater() fixes the version at 1.0.0. Here "2.0" counts as equal to
  // the feed's 2.0.0, so there is nothing to offer.
  auto config = UpdaterConfig::make(server.url("/feed.xml").toString(),
                                    QString::fromLatin1(keys.publicKey.toBase64()), "2.0", root,
                                    temp.filePath("cache"), "127.0.0.1", true);
  ASSERT_TRUE(config);
  auto owner = std::make_unique<FakeDriver>();
  FakeDriver* shown = owner.get();
  Updater current(*config, &delegate, std::move(owner), store);
  test::runTask(current.check(false));
  EXPECT_TRUE(shown->shown.isEmpty());
  test::runTask(current.check(true));
  EXPECT_EQ(shown->shown, QStringList{"up to date"});
  EXPECT_TRUE(delegate.calls.isEmpty());
}

TEST_F(UpdaterTest, AFeedThatGivesNoAnswerIsAnErrorShownOnlyWhenTheUserAsked) {
  server.setResponder([](const StubHttpServer::Request&) {
    StubHttpServer::Response response;
    response.drop = true;
    return response;
  });
  auto updater = makeUpdater();
  test::runTask(updater->check(false));
  EXPECT_TRUE(driver->shown.isEmpty());
  // A failed scheduled check stays off the screen but is still kept in lastError(), together with
  // the feed's address.
  EXPECT_TRUE(updater->lastError().contains(server.url("/feed.xml").toString()))
      << updater->lastError().toStdString();
  test::runTask(updater->check(true));
  ASSERT_EQ(driver->shown.size(), 1);
  EXPECT_TRUE(driver->shown[0].startsWith("error the update feed could not be loaded"));
  EXPECT_FALSE(updater->pendingUpdate());
}

TEST_F(UpdaterTest, FeedHeadersGoOnlyToTheAuthorizedHost) {
  // These reach the updater through feedRequestWillStart() when a check begins.
  delegate.headers = {{"Authorization", "Bearer secret-token"}};
  driver = nullptr;
  {
    auto updater = makeUpdater();
    // Answering "later" keeps the archive from being fetched, so the recorded requests are those
    // for the feed.
    driver->answer = UpdateUserDriver::Choice::later;
    test::runTask(updater->check(true));
    ASSERT_FALSE(server.requests().isEmpty());
    EXPECT_EQ(server.requests()[0].headers.value("authorization"), "Bearer secret-token");
    // The download of the archive never carries them.
    updater->setHttpHeaders({});
  }
  // Forgets the recorded requests, so that requests()[0] below belongs to the next updater.
  server.clear();
  {
    // A redirect to another host name drops the header.
    redirectTarget = server.url("/feed.xml").toEncoded().replace("127.0.0.1", "localhost");
    auto updater = makeUpdater("/moved");
    driver->answer = UpdateUserDriver::Choice::later;
    test::runTask(updater->check(true));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].headers.value("authorization"), "Bearer secret-token");
    EXPECT_FALSE(server.requests()[1].headers.contains("authorization"));
    EXPECT_EQ(driver->shown, QStringList{"found 2.0.0"});
  }
  server.clear();
  {
    // The feed's own host is not the authorized one here, so even the first request goes out
    // without the header.
    auto updater = makeUpdater("/feed.xml", "api.orvixel.example");
    driver->answer = UpdateUserDriver::Choice::later;
    test::runTask(updater->check(true));
    EXPECT_FALSE(server.requests()[0].headers.contains("authorization"));
  }
}

}  // namespace
}  // namespace orvixel
