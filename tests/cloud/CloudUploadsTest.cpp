// Capture uploads: the row's state, the link on the clipboard, one upload per capture, and the
// launch pass over unfinished uploads.

#include "Orvixel/cloud/CloudUploads.h"
#include "tests/cloud/CloudFixture.h"
#include "tests/support/Eventually.h"

#include <QMimeData>
#include <QRandomGenerator>

using namespace orvixel;
using orvixel::test::FakeReply;

namespace {

// Adds a CloudUploads over the fixture's library and records what it asks of the user interface:
// sign-ins, link notices and quota alerts. Uploads run in the background, so tests start one and
// then wait with eventually() for its effect.
class CaptureUploadsTest : public test::CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    prefs->setValue(key::cloudQuality, "original");
    prefs->setValue(key::playSounds, false);
    CloudUploads::Hooks h;
    h.uploader = hooks();
    // The callback is kept, not called, so a test decides when the sign-in has finished.
    h.startSignIn = [this](std::function<void()> done) { signIns << done; };
    h.notifyLinkCopied = [this](const QString& link) { notified << link; };
    h.showQuotaAlert = [this](qint64 used, qint64) { quotaAlerts << used; };
    uploads = std::make_unique<CloudUploads>(*library, std::move(h));
  }
  // A capture as it is before any upload: makeRecord() inserts the row as "uploading", so it is
  // set back to "none", and a file is put where the library looks for it. The fresh id in the
  // record gives each copy its own target, which matters because QFile::copy refuses to overwrite.
  CaptureRecord storedCapture(qint64 size = 1000) {
    CaptureRecord record = makeRecord();
    record.uploadState = "none";
    library->store().updateUpload(record);
    QFile::copy(makeFile(size), library->captureFilePath(record));
    return record;
  }
  CaptureRecord row(const QString& id) {
    // The limit lies a day ahead so that rows created just now are included. An unknown id gives a
    // default record, not an error.
    for (const auto& r : library->store().olderThan(QDateTime::currentDateTimeUtc().addDays(1)))
      if (r.id == id) return r;
    return {};
  }
  bool finished(const QString& id) {
    // Any state but "uploading" counts as finished, "none" and a missing row included, so callers
    // still check which state it was.
    const QString state = row(id).uploadState;
    return state != "uploading";
  }

  // Destroyed after TearDown but before the library it was built on, since members of a derived
  // class go before those of its base.
  std::unique_ptr<CloudUploads> uploads;
  QList<std::function<void()>> signIns;
  QStringList notified;
  QList<qint64> quotaAlerts;
};

}  // namespace

TEST_F(CaptureUploadsTest, ASuccessStoresTheLinkAndCopiesIt) {
  // With "raw" the copied text is the share link plus "/raw", while the row keeps the plain link.
  prefs->setValue(key::cloudCopy, "raw");
  const CaptureRecord record = storedCapture();
  QList<std::optional<double>> seen;
  bool copied = false;
  UploadCallbacks callbacks;
  callbacks.onUploadProgress = [&](std::optional<double> p) { seen << p; };
  callbacks.onLinkCopied = [&] { copied = true; };
  uploads->uploadCapture(record, callbacks);
  // Read without waiting: the row has to change before uploadCapture returns, or the list would
  // show a stale state.
  EXPECT_EQ(row(record.id).uploadState, "uploading");
  // The copy is the last effect awaited; the row, the clipboard and the notice are checked right
  // after it without another wait.
  ASSERT_TRUE(test::eventually([&] { return copied; }));
  const CaptureRecord done = row(record.id);
  EXPECT_EQ(done.uploadState, "uploaded");
  ASSERT_TRUE(done.shareUrl);
  EXPECT_EQ(clip->current()->text(), *done.shareUrl + "/raw");
  EXPECT_EQ(notified, QStringList{*done.shareUrl + "/raw"});
  EXPECT_EQ(prefs->stringValue(key::shareBase), *shareBaseOf(*done.shareUrl));
  // The first report must be a real zero; an empty optional would not compare equal to 0.0.
  EXPECT_EQ(seen.first(), 0.0);
}

TEST_F(CaptureUploadsTest, ASecondRequestWhileTheUploadRunsIsIgnored) {
  const CaptureRecord record = storedCapture();
  // The delay of 300 ms holds the first upload open while the second request arrives.
  cloud.script("POST", "/v1/uploads", FakeReply::serverError(500).delayed(300));
  uploads->uploadCapture(record, {});
  uploads->uploadCapture(record, {});
  ASSERT_TRUE(test::eventually([&] { return finished(record.id); }));
  EXPECT_EQ(row(record.id).uploadState, "failed");
  // A single request shows two things: the second call started nothing, and the 500 on creating
  // the upload was not retried.
  EXPECT_EQ(cloud.requests("POST", "/v1/uploads").size(), 1u);
  // Once it ended, the capture can be sent again.
  uploads->uploadCapture(record, {});
  // The scripted failure has been used up, so this attempt gets the fake cloud's normal answer.
  ASSERT_TRUE(test::eventually([&] { return row(record.id).uploadState == "uploaded"; }));
}

TEST_F(CaptureUploadsTest, FailuresSetTheStateTheCallerExpects) {
  const CaptureRecord quota = storedCapture();
  // Of the two numbers only the first, 10, reaches `quotaAlerts`; the hook drops the second.
  cloud.script("POST", "/v1/uploads", FakeReply::quotaExceeded(10, 20));
  std::optional<bool> quotaFailed;
  UploadCallbacks q;
  q.onFinish = [&](bool failed) { quotaFailed = failed; };
  uploads->uploadCapture(quota, q);
  ASSERT_TRUE(test::eventually([&] { return quotaFailed.has_value(); }));
  EXPECT_TRUE(*quotaFailed);
  EXPECT_EQ(quotaAlerts, QList<qint64>{10});
  EXPECT_EQ(row(quota.id).uploadState, "failed");

  // Nobody signed in: back to "none", a sign-in, and after it the same upload again.
  api::TokenStore::clear();
  // Made after the token was cleared, so the upload finds nobody signed in.
  const CaptureRecord later = storedCapture();
  uploads->uploadCapture(later, {});
  ASSERT_TRUE(test::eventually([&] { return !signIns.isEmpty(); }));
  EXPECT_EQ(row(later.id).uploadState, "none");
  api::TokenStore::save(cloud.validToken());
  // Finishing the sign-in is all the test does here: the upload must start again by itself. The
  // new token has to be saved first, or the retry would ask for a sign-in once more.
  signIns.front()();
  ASSERT_TRUE(test::eventually([&] { return row(later.id).uploadState == "uploaded"; }));
}

TEST_F(CaptureUploadsTest, LaunchResumesYoungUploadsAndExpiresOldBookkeeping) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // No multipart row is saved for this one, so there is nothing to resume from and it ends as
  // "failed".
  CaptureRecord stuck = storedCapture();  // a single PUT cut off by quitting
  stuck.uploadState = "uploading";
  library->store().updateUpload(stuck);
  CaptureRecord oldUploaded = storedCapture();
  oldUploaded.uploadState = "uploaded";
  oldUploaded.shareUrl = "https://example.com/s/abc";
  library->store().updateUpload(oldUploaded);
  // The upload finished but its bookkeeping stayed behind. The launch pass has to delete the
  // bookkeeping and leave the row's state and link alone.
  library->store().saveMultipart(oldUploaded.id, {"done-long-ago", 10, 1, now.addDays(-7)});
  CaptureRecord oldUploading = storedCapture();
  oldUploading.uploadState = "uploading";
  library->store().updateUpload(oldUploading);
  // The same age, but the row still says "uploading": here the bookkeeping goes, the row fails and
  // the cloud is told to abort.
  library->store().saveMultipart(oldUploading.id, {"expired", 10, 1, now.addDays(-7)});

  uploads->resumePendingUploads();
  // The rows are settled before resumePendingUploads returns; only the abort request, checked
  // last, needs a wait.
  EXPECT_EQ(row(stuck.id).uploadState, "failed");
  EXPECT_EQ(row(oldUploaded.id).uploadState, "uploaded");
  EXPECT_EQ(row(oldUploaded.id).shareUrl, oldUploaded.shareUrl);
  EXPECT_EQ(row(oldUploading.id).uploadState, "failed");
  EXPECT_FALSE(library->store().loadMultipart(oldUploaded.id));
  EXPECT_FALSE(library->store().loadMultipart(oldUploading.id));
  ASSERT_TRUE(test::eventually(
      [&] { return !cloud.requests("POST", "/v1/uploads/expired/abort").empty(); }));
}

TEST(ShareLinks, TheBaseIsTheLinkWithoutItsLastComponent) {
  EXPECT_EQ(shareBaseOf("https://orvixel.app/s/abc"), "https://orvixel.app/s");
  // A trailing slash ends in an empty last component, so only the slash is dropped and "abc"
  // stays.
  EXPECT_EQ(shareBaseOf("https://orvixel.app/abc/"), "https://orvixel.app/abc");
  EXPECT_FALSE(shareBaseOf("not a link"));
}

TEST(OptimizedCopy, OnlyAnOpaquePngThatShrinksGetsACopy) {
  QTemporaryDir dir;
  QImage noisy(400, 300, QImage::Format_ARGB32);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      // Random grain compresses badly without loss, which leaves the copy room to shrink. The
      // largest channel value is 399 / 2 + 23 = 222, so no channel passes 255.
      const int grain = int(QRandomGenerator::global()->bounded(24));
      noisy.setPixel(x, y, qRgba(x / 2 + grain, y / 2 + grain, 128 + grain, 255));
    }
  const QString opaque = dir.filePath("a.png");
  noisy.save(opaque);
  const auto copy = CloudUploads::makeOptimizedCopy(opaque);
  ASSERT_TRUE(copy);
  // The copy has to be below 80% of the original's size, not just smaller.
  EXPECT_LT(QFileInfo(*copy).size(), QFileInfo(opaque).size() * 8 / 10);
  EXPECT_EQ(QFileInfo(*copy).lastModified(), QFileInfo(opaque).lastModified());
  // The copy belongs to the caller, who deletes it after use.
  QFile::remove(*copy);

  // One pixel that is not opaque is enough to rule out a copy.
  noisy.setPixel(0, 0, qRgba(0, 0, 0, 10));  // a see-through corner
  const QString clear = dir.filePath("b.png");
  noisy.save(clear);
  EXPECT_FALSE(CloudUploads::makeOptimizedCopy(clear));
  EXPECT_FALSE(CloudUploads::makeOptimizedCopy(dir.filePath("missing.png")));
}
