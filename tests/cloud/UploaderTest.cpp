// The upload engine's entry: announcing the file, the single PUT, its failures and the sign-out.

#include "Orvixel/cloud/UploadFailure.h"
#include "tests/cloud/CloudFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryFile>

using namespace orvixel;
using orvixel::test::FakeReply;

namespace {

class SinglePut : public test::CloudTest {};

}  // namespace

// A capture and its thumbnail are two separate uploads, linked by thumbFor, which holds the id of
// the first. The main upload must not carry that field. Although two uploads are created, slugs
// gets one entry, and no multipart state is left in the store after a single PUT.
TEST_F(SinglePut, SendsTheFileAndAThumbnailAndReturnsTheLink) {
  const QString file = makePicture();
  const CaptureRecord record = makeRecord();
  const UploadResult result = upload(file, record);

  const auto creates = cloud.requests("POST", "/v1/uploads");
  ASSERT_EQ(creates.size(), 2u);  // the capture, then its thumbnail
  const QJsonObject main = creates[0].json();
  EXPECT_EQ(main["kind"].toString(), "image");
  EXPECT_EQ(main["mimeType"].toString(), "image/png");
  EXPECT_EQ(main["sizeBytes"].toInteger(), QFileInfo(file).size());
  EXPECT_EQ(main["width"].toInteger(), 640);
  EXPECT_FALSE(main.contains("thumbFor"));
  EXPECT_EQ(creates[1].json()["thumbFor"].toString(), result.uploadId);

  QFile original(file);
  original.open(QIODevice::ReadOnly);
  EXPECT_EQ(cloud.storedBytes(result.uploadId), original.readAll());
  EXPECT_FALSE(result.shareUrl.isEmpty());
  EXPECT_EQ(slugs.size(), 1);
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_DOUBLE_EQ(progress.last(), 1.0);
  EXPECT_FALSE(library->store().loadMultipart(record.id));
}

// The files hold ten bytes whatever their name, so the name is all that differs between rows. The
// comparison ignores case, as a.PNG shows, and a .mov is announced as video/mp4.
TEST_F(SinglePut, AnnouncesKindAndTypeByTheExtensionAlone) {
  const struct {
    const char* name;
    const char* kind;
    const char* mime;
  } cases[] = {{"a.mov", "video", "video/mp4"},  {"a.mp4", "video", "video/mp4"},
               {"a.gif", "gif", "image/gif"},    {"a.jpg", "image", "image/jpeg"},
               {"a.jpeg", "image", "image/png"}, {"a.PNG", "image", "image/png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // front() below must be this row's create call; with the old log kept it would be the first
    // row's each time.
    cloud.clearLog();
    // Refusing the create call ends the upload right after the announcement, which is the part
    // under test.
    cloud.script("POST", "/v1/uploads", FakeReply::json(404, QByteArray(R"({"error":"x"})")));
    EXPECT_EQ(failureOf(makeFile(10, c.name), makeRecord()), "Upload failed (404).");
    const QJsonObject sent = cloud.requests("POST", "/v1/uploads").front().json();
    EXPECT_EQ(sent["kind"].toString(), c.kind);
    EXPECT_EQ(sent["mimeType"].toString(), c.mime);
  }
}

// Sizes are shown in decimal megabytes with one digit: 1'500'000 bytes become 1.5 MB and 2'000'000
// become 2.0 MB. A 201 is not enough to go on: a plain http address on another host gives the same
// text as a missing one.
TEST_F(SinglePut, FailuresOfTheCreateCallCarryTheirTexts) {
  const struct {
    FakeReply reply;
    const char* text;
  } cases[] = {
      {FakeReply::quotaExceeded(1'500'000, 2'000'000), "Storage full: 1.5 MB of 2.0 MB used."},
      {FakeReply::serverError(503), "Upload failed (503)."},
      {FakeReply::json(
           201, QByteArray(R"({"id":"u1","slug":"s1","uploadUrl":"http://example.com/put"})")),
       "Upload failed (no URL)."},
      {FakeReply::json(201, QByteArray(R"({"id":"u2","slug":"s2"})")), "Upload failed (no URL)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    cloud.script("POST", "/v1/uploads", c.reply);
    EXPECT_EQ(failureOf(makeFile(10), makeRecord()), c.text);
  }
  EXPECT_TRUE(requestsUnder("PUT", "/storage/").empty());  // nothing reached plain http
}

// Storage statuses are judged strictly: a 204 counts as a failure although it lies in the success
// range. The clock error has a text of its own, while the other two rows report their status.
TEST_F(SinglePut, StorageRefusalsAbortTheUpload) {
  const struct {
    FakeReply reply;
    const char* text;
  } cases[] = {
      {FakeReply::clockSkew(), "Your computer's clock is wrong. Check the date and time settings."},
      {FakeReply::json(403, QByteArray("{}")), "Upload to storage failed (403)."},
      {FakeReply::empty(204), "Upload to storage failed (204)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    cloud.clearLog();
    cloud.script("PUT", "/storage/*", c.reply);
    EXPECT_EQ(failureOf(makeFile(100), makeRecord()), c.text);
    // The trailing slash keeps the create call, posted to /v1/uploads, out of the count. What
    // remains is one abort, so the announced upload is not left open on the server after the PUT
    // failed.
    ASSERT_EQ(requestsUnder("POST", "/v1/uploads/").size(), 1u);
    EXPECT_TRUE(requestsUnder("POST", "/v1/uploads/").front().path.endsWith("/abort"));
  }
}

// The check for a token comes before the first request. No sign-out is reported either, because
// nobody was signed in when the upload began.
TEST_F(SinglePut, WithoutATokenNothingIsSent) {
  api::TokenStore::clear();
  EXPECT_EQ(failureOf(makeFile(10), makeRecord()), "Sign in to upload.");
  EXPECT_TRUE(cloud.requests().empty());
  EXPECT_EQ(signedOutNotices, 0);
}

// The stored token is unchanged but the server now accepts another. The refusal clears the store
// and gives one notice; the message to the user is the same as for having no token at all.
TEST_F(SinglePut, ARejectedTokenIsClearedAndTheSignOutReportedOnce) {
  cloud.setValidToken("another");
  EXPECT_EQ(failureOf(makeFile(10), makeRecord()), "Sign in to upload.");
  EXPECT_FALSE(api::TokenStore::read());
  EXPECT_EQ(signedOutNotices, 1);
  // A later 401 with no token stored changes nothing more.
  EXPECT_EQ(uploader->handleSignedOut().kind(), UploadFailure::Kind::notSignedIn);
  EXPECT_EQ(signedOutNotices, 1);
}

// With a poster, the thumbnail is made from that image and not from the movie, whose 5000 bytes
// cannot be decoded as a picture. Without one, the second upload makes a single create call and
// still returns its link.
TEST_F(SinglePut, APosterGivesTheThumbnailAndAnUnreadableSourceOnlyLogs) {
  QImage poster(800, 400, QImage::Format_RGB32);
  poster.fill(Qt::darkCyan);
  const QString posterPath = QDir(dir.path()).filePath("x.poster.jpg");
  ASSERT_TRUE(poster.save(posterPath));
  const UploadResult first = upload(makeFile(5000, "movie.mp4"), makeRecord("video"), posterPath);
  const auto creates = cloud.requests("POST", "/v1/uploads");
  ASSERT_EQ(creates.size(), 2u);
  EXPECT_EQ(creates[1].json()["thumbFor"].toString(), first.uploadId);
  // The thumbnail passes through a temporary file named after the main upload's id, and that file
  // has to be gone once the upload returns.
  EXPECT_FALSE(QFile::exists(QDir::temp().filePath(first.uploadId + ".thumb.jpg")));

  // The movie itself cannot make a thumbnail: no companion, the upload still succeeds.
  cloud.clearLog();
  const UploadResult second = upload(makeFile(5000, "movie.mp4"), makeRecord("video"));
  EXPECT_FALSE(second.shareUrl.isEmpty());
  EXPECT_EQ(cloud.requests("POST", "/v1/uploads").size(), 1u);
}

// Plain http is accepted for the loopback address alone; other hosts need https, and a file
// address is refused. The loggable form keeps scheme, host and path and drops the user info, the
// query, where a signature would sit, and the fragment.
TEST(UploaderAddresses, StorageMustBeHttpsOrLoopbackAndLogsDropSecrets) {
  EXPECT_TRUE(Uploader::isUsableStorageURL(QUrl("https://s3.example.com/b/k?sig=1")));
  EXPECT_TRUE(Uploader::isUsableStorageURL(QUrl("http://127.0.0.1:9000/b")));
  EXPECT_FALSE(Uploader::isUsableStorageURL(QUrl("http://example.com/b")));
  EXPECT_FALSE(Uploader::isUsableStorageURL(QUrl("file:///etc/passwd")));
  EXPECT_EQ(Uploader::loggable(QUrl("https://u:p@h.example/k?X-Sig=abc#f")), "https://h.example/k");
}
