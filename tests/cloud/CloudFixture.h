/*
 * Replaces the process-wide services with in-memory ones for the length of one test and runs an
 * uploader against a fake cloud. SetUp installs the secret store, defaults and clipboard and keeps
 * what was there before, then builds the library and the uploader on top; TearDown drops the
 * uploader and puts the old services back. The helpers write files and rows for a test to upload,
 * drive the upload coroutine to its end, and read the fake cloud's request log. Link slugs,
 * progress values and sign-out notices pile up in members through the uploader's hooks, so a test
 * with several uploads sees them all together.
 */
#pragma once

#include "Orvixel/cloud/Connectivity.h"
#include "Orvixel/cloud/Uploader.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/library/Library.h"
#include "OrvixelAPI/BearerAuthMiddleware.h"
#include "OrvixelAPI/TokenStore.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/defaults/MemoryDefaults.h"
#include "platform/keychain/MemorySecretStore.h"
#include "tests/support/FakeCloud.h"
#include "tests/support/RunTask.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

namespace orvixel::test {

// A signed-in user against the fake cloud: an in-memory keychain holding the valid token, an
// in-memory library and defaults, a memory clipboard, and an uploader with short back-offs.
class CloudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto store = std::make_unique<MemorySecretStore>();
    previousKeychain_ = setSecretStore(std::move(store));
    api::BearerAuthMiddleware::forgetRejected();
    auto memory = std::make_unique<MemoryDefaults>();
    // The registered defaults are copied in, so a setting the test leaves alone has its registered
    // value instead of an invalid one.
    std::vector<std::pair<QString, QVariant>> registered = registeredDefaults();
    QVariantMap map;
    for (const auto& [key, value] : registered) map.insert(key, value);
    memory->registerDefaults(map);
    // The raw pointer has to be taken before the move, which leaves `memory` empty; the same goes
    // for `clip` below.
    prefs = memory.get();
    previousDefaults_ = setDefaults(std::move(memory));
    auto board = std::make_unique<MemoryClipboard>();
    clip = board.get();
    previousClipboard_ = setClipboard(std::move(board));
    // Must follow setSecretStore, so that the token lands in the memory store.
    api::TokenStore::save(cloud.validToken());
    library = std::make_unique<Library>(dir.path(), true);
    // Connectivity is one object for the whole process, so an offline report from an earlier test
    // would otherwise still hold here.
    Connectivity::shared().update(true);
    uploader = std::make_unique<Uploader>(library->store(), hooks());
  }
  void TearDown() override {
    // The uploader goes first, while the services it was built among are still installed.
    uploader.reset();
    setClipboard(std::move(previousClipboard_));
    setDefaults(std::move(previousDefaults_));
    setSecretStore(std::move(previousKeychain_));
  }

  Uploader::Hooks hooks() {
    Uploader::Hooks h;
    h.apiURL = [this] { return cloud.apiURL(); };
    h.copyLinkAtStart = [this](const QString& slug) { slugs << slug; };
    h.signedOut = [this] { ++signedOutNotices; };
    // Shrinks the retry waits to a thousandth, which keeps tests with many attempts short.
    h.backoffScale = 0.001;
    return h;
  }

  // A file of `size` bytes with a recognisable pattern, named `name` in the test folder.
  QString makeFile(qint64 size, const QString& name = "capture.png") {
    QByteArray bytes(size, '\0');
    // The i / 251 term breaks the 256-byte period of i * 7, so bytes read from a wrong offset show
    // up. With 64 KiB parts, byte 0 is 0 while byte 65536 is 261 & 0xff = 5.
    for (qint64 i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 251) & 0xff);
    const QString path = QDir(dir.path()).filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
  }

  CaptureRecord makeRecord(const QString& kind = "image") {
    CaptureRecord record;
    record.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    record.createdAt = QDateTime::currentDateTimeUtc();
    record.kind = kind;
    record.fileName = record.id + ".png";
    record.width = 640;
    record.height = 480;
    record.sizeBytes = 1234;
    record.uploadState = "uploading";
    // Only the row is made; no file is written for it.
    library->store().insertRecord(record);
    return record;
  }

  // A real picture, so that its thumbnail can be made.
  QString makePicture(const QString& name = "picture.png") {
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString path = QDir(dir.path()).filePath(name);
    image.save(path);
    return path;
  }

  // The logged requests of a method whose path starts with `prefix`.
  std::vector<RecordedRequest> requestsUnder(const QByteArray& method, const QByteArray& prefix) {
    std::vector<RecordedRequest> found;
    for (const auto& r : cloud.requests())
      if (r.method == method && r.path.startsWith(prefix)) found.push_back(r);
    return found;
  }

  UploadResult upload(const QString& file, const CaptureRecord& record,
                      std::optional<QString> poster = std::nullopt) {
    return runTask(uploader->upload(file, record, std::move(poster), std::nullopt,
                                    [this](double p) { progress << p; }));
  }

  // The text of the failure an upload ends with ("" when it succeeds).
  QString failureOf(const QString& file, const CaptureRecord& record) {
    try {
      upload(file, record);
    } catch (const std::exception& error) {
      return describeError(error);
    }
    return {};
  }

  // Members are destroyed in reverse order, so the folder outlives the library that works in it.
  QTemporaryDir dir;
  FakeCloud cloud;
  // Owned by the installed service, not by the fixture: `prefs` and `clip` must not be used after
  // TearDown.
  MemoryDefaults* prefs = nullptr;
  MemoryClipboard* clip = nullptr;
  std::unique_ptr<Library> library;
  std::unique_ptr<Uploader> uploader;
  QStringList slugs;
  QList<double> progress;
  int signedOutNotices = 0;

 private:
  std::unique_ptr<SecretStore> previousKeychain_;
  std::unique_ptr<Defaults> previousDefaults_;
  std::unique_ptr<Clipboard> previousClipboard_;
};

}  // namespace orvixel::test
