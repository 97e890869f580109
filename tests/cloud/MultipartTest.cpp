// Multipart transfers: part layout, retries, resumption and the progress meter.

#include "Orvixel/cloud/MultipartTransfer.h"
#include "Orvixel/cloud/ProgressMeter.h"
#include "tests/cloud/CloudFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QTimer>

using namespace orvixel;
using orvixel::test::FakeReply;

namespace {

// Small enough that files of several parts are quick to make, and used below both for part sizes
// and for file sizes.
constexpr qint64 kPart = 64 * 1024;

// Uploads files of a few parts to the fake storage and judges the transfer by three things: the
// bytes stored, the requests logged and the multipart row left in the library.
class Multipart : public test::CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    cloud.setMultipart(kPart, kPart);
  }
  QByteArray contents(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }
  // Counts every attempt since the last clearLog(), retries included.
  std::size_t partPuts() { return requestsUnder("PUT", "/storage/").size(); }
};

}  // namespace

TEST_F(Multipart, SendsEveryPartFromItsRangeAndCompletesInOrder) {
  // 327,803 bytes: five full parts and a sixth of 123 bytes.
  const QString file = makeFile(5 * kPart + 123);
  const CaptureRecord record = makeRecord();
  const UploadResult result = upload(file, record);

  EXPECT_EQ(cloud.storedBytes(result.uploadId), contents(file));
  EXPECT_EQ(partPuts(), 6u);
  const auto completes =
      cloud.requests("POST", ("/v1/uploads/" + result.uploadId + "/complete").toUtf8());
  ASSERT_EQ(completes.size(), 1u);
  const QJsonArray parts = completes[0].json()["parts"].toArray();
  ASSERT_EQ(parts.size(), 6);
  // Part numbers start at 1, and the list has to be in order even if the parts finished in another
  // one.
  for (int i = 0; i < parts.size(); ++i)
    EXPECT_EQ(parts[i].toObject()["partNumber"].toInt(), i + 1);
  EXPECT_FALSE(library->store().loadMultipart(record.id));  // the bookkeeping is gone
  EXPECT_DOUBLE_EQ(progress.last(), 1.0);
}

TEST_F(Multipart, RetriesServerErrorsAndGivesUpAfterSixAttempts) {
  const QString file = makeFile(3 * kPart);
  // Three bad answers in all, whichever parts draw them; each costs one extra PUT, so 3 + 3 = 6.
  cloud.script("PUT", "/storage/*", FakeReply::serverError(503), 2);
  cloud.script("PUT", "/storage/*", FakeReply::tooManyRequests(), 1);
  EXPECT_FALSE(upload(file, makeRecord()).shareUrl.isEmpty());
  EXPECT_EQ(partPuts(), 6u);  // three parts, three retried

  cloud.clearLog();
  // A count of -1 keeps the answer in force until clearScripts().
  cloud.script("PUT", "/storage/*", FakeReply::serverError(500), -1);
  const CaptureRecord failing = makeRecord();
  EXPECT_EQ(failureOf(file, failing), "Upload keeps failing. Check your connection and try again.");
  cloud.clearScripts();
  // The first part to give up ends the transfer; the row stays for a resume.
  EXPECT_TRUE(library->store().loadMultipart(failing.id));
}

TEST_F(Multipart, StorageAnswersThatEndAPartAtOnce) {
  const struct {
    FakeReply reply;
    const char* text;
  } cases[] = {{FakeReply::empty(404), "Upload to storage failed (404)."},
               {FakeReply::empty(200), "Upload to storage failed (200)."}};  // no ETag
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    cloud.clearLog();
    // The bad answer is given once. If the part were retried, the next PUT would succeed and
    // failureOf() would return "", so the expected text also proves that there was no second
    // attempt.
    cloud.script("PUT", "/storage/*", c.reply, 1);
    // One byte over a part makes a file of two parts.
    EXPECT_EQ(failureOf(makeFile(kPart + 1), makeRecord()), c.text);
    cloud.clearScripts();
  }
}

TEST_F(Multipart, AForbiddenPartFetchesANewAddressForItselfAlone) {
  const QString file = makeFile(2 * kPart);
  cloud.script("PUT", "/storage/*", FakeReply::empty(403), 1);
  const UploadResult result = upload(file, makeRecord());
  EXPECT_EQ(cloud.storedBytes(result.uploadId), contents(file));
  const auto urlCalls =
      cloud.requests("POST", ("/v1/uploads/" + result.uploadId + "/parts").toUtf8());
  // The first call gets the addresses to start with; the second follows the 403 and names just the
  // refused part.
  ASSERT_EQ(urlCalls.size(), 2u);
  EXPECT_EQ(urlCalls[1].json()["partNumbers"].toArray().size(), 1);
}

TEST_F(Multipart, AnInterruptedUploadResumesWithoutResendingStoredParts) {
  const QString file = makeFile(4 * kPart);
  const CaptureRecord record = makeRecord();
  // Part 4 keeps failing: parts 1-3 are stored, then the transfer stops.
  cloud.script("PUT", "/storage/up1/4", FakeReply::empty(400), -1);  // the first upload
  EXPECT_EQ(failureOf(file, record), "Upload to storage failed (400).");
  cloud.clearScripts();
  // The second half of the pair holds the parts already stored, which is what the next run builds
  // on.
  ASSERT_EQ(library->store().loadMultipart(record.id)->second.size(), 3);

  // A new engine, as after a restart of the program.
  uploader = std::make_unique<Uploader>(library->store(), hooks());
  // Clearing the log and the progress leaves only the second run to be counted below.
  cloud.clearLog();
  progress.clear();
  const UploadResult result = upload(file, record);
  EXPECT_TRUE(
      cloud.requests("POST", "/v1/uploads").empty());  // the file is no picture: no thumbnail
  ASSERT_EQ(partPuts(), 1u);
  EXPECT_TRUE(requestsUnder("PUT", "/storage/").front().path.endsWith("/4"));
  EXPECT_EQ(cloud.storedBytes(result.uploadId), contents(file));
  // Progress starts from what is stored, 3 of 4 equal parts, and not from zero.
  EXPECT_DOUBLE_EQ(progress.first(), 0.75);
}

TEST_F(Multipart, AStoredLayoutThatNoLongerFitsTheFileStartsOver) {
  const CaptureRecord record = makeRecord();
  const struct {
    qint64 size;
    int modifiedSecondsAfterRow;
  } cases[] = {{3 * kPart + 1, -10}, {kPart, -10}, {2 * kPart, 30}};
  // The saved row claims three parts of kPart bytes. The first file needs four parts, the second
  // one, and the third needs two and was changed 30 seconds after the row was made.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const QString file = makeFile(c.size);
    HistoryStore::Multipart row{"old-upload", kPart, 3, QDateTime::currentDateTimeUtc()};
    library->store().saveMultipart(record.id, row);
    // If this part were trusted, part 1 would be skipped and the stored bytes would not match the
    // file.
    library->store().savePart(record.id, 1, "\"stale\"");
    QFile stamp(file);
    // ReadWrite keeps the contents, where WriteOnly alone would truncate them. The time is set on
    // the open file, after the writing that would change it.
    stamp.open(QIODevice::ReadWrite);
    stamp.setFileTime(row.createdAt.addSecs(c.modifiedSecondsAfterRow),
                      QFileDevice::FileModificationTime);
    stamp.close();
    cloud.clearLog();
    const UploadResult result = upload(file, record);
    EXPECT_NE(result.uploadId, "old-upload");
    EXPECT_EQ(cloud.storedBytes(result.uploadId), contents(file));
    EXPECT_TRUE(cloud.requests("POST", "/v1/uploads/old-upload/parts").empty());
  }
}

TEST_F(Multipart, AResumedUploadThatIsGoneStartsAfreshOnce) {
  const QString file = makeFile(2 * kPart);
  const CaptureRecord record = makeRecord();
  // The layout fits (two parts for 2 * kPart) and the row is dated a minute ahead, so the file is
  // not newer. The resume is therefore tried, and only the cloud's answer shows that the upload is
  // gone.
  library->store().saveMultipart(
      record.id, {"vanished", kPart, 2, QDateTime::currentDateTimeUtc().addSecs(60)});
  const UploadResult result = upload(file, record);
  EXPECT_NE(result.uploadId, "vanished");
  EXPECT_EQ(cloud.requests("POST", "/v1/uploads/vanished/parts").size(), 1u);
  EXPECT_EQ(slugs.size(), 1);  // the fresh upload copies its link at start
}

TEST_F(Multipart, ALostConnectionWaitsForTheNetworkWithoutUsingAnAttempt) {
  const QString file = makeFile(kPart / 2);
  // Six cut-off answers: the first while the network is reported down (not counted), then five
  // counted ones, so the seventh attempt is still made and succeeds.
  cloud.script("PUT", "/storage/*", FakeReply::dropConnection().delayed(200), 6);
  // The lower first value lets a file of half a part go through the multipart path, as a single
  // part whose PUTs are easy to count.
  cloud.setMultipart(1, kPart);
  // The network goes down at 50 ms, before the first answer is cut off at about 200 ms, and comes
  // back at 400 ms, so only that first loss falls into the offline time.
  QTimer::singleShot(50, [] { Connectivity::shared().update(false); });
  QTimer::singleShot(400, [] { Connectivity::shared().update(true); });
  EXPECT_FALSE(upload(file, makeRecord()).shareUrl.isEmpty());
  EXPECT_EQ(partPuts(), 7u);
}

TEST(PartLayout, PartsCoverTheFileAndTheMeterNeverPassesOne) {
  // Ten bytes in parts of 4 give 4, 4 and 2; a part number past the end has length 0.
  EXPECT_EQ(MultipartTransfer::partLength(1, 4, 10), 4);
  EXPECT_EQ(MultipartTransfer::partLength(3, 4, 10), 2);
  EXPECT_EQ(MultipartTransfer::partLength(4, 4, 10), 0);

  QList<double> seen;
  ProgressMeter meter(0, 100, [&](double v) { seen << v; });
  // Half of 40 bytes is 20 of 100, so 0.2. Setting part 1 to 0 takes the value back, as a
  // restarted part would; 40 gives 0.4, and 40 + 500 is capped at 1.0.
  meter.update(1, 0.5, 40);
  meter.setInFlight(1, 0);
  meter.setInFlight(1, 40);
  meter.setInFlight(2, 500);
  EXPECT_EQ(seen, (QList<double>{0.2, 0.0, 0.4, 1.0}));
  // A total of zero reports 0.0, where a plain division would have no valid result.
  ProgressMeter empty(0, 0, [&](double v) { seen << v; });
  empty.notify();
  EXPECT_EQ(seen.last(), 0.0);
}

TEST(ConnectivityWait, WaitersResumeInOrderOnlyOnAUsableReport) {
  Connectivity& c = Connectivity::shared();
  c.update(false);
  QStringList order;
  // The name is taken by value so that it lives in the coroutine while it is suspended. The
  // captures live in the lambda object, which therefore has to outlast both waiters.
  auto wait = [&](QString name) -> QCoro::Task<> {
    co_await c.waitUntilOnline();
    order << name;
  };
  wait("a");
  wait("b");
  // Another offline report must wake nobody.
  c.update(false);
  EXPECT_TRUE(order.isEmpty());
  // Both waiters run on before update() returns, since the order is read right away. It also
  // leaves the shared object online.
  c.update(true);
  EXPECT_EQ(order, (QStringList{"a", "b"}));
  orvixel::test::runTask(c.waitUntilOnline());  // online: returns at once
}
