/*
 * Checks the JSON layer without any client or transport: text is decoded into schema records,
 * records are encoded back, and the results are compared as exact strings or equal values. The
 * decode and encode helpers wrap the library's two directions, with compact output so expected
 * strings stay short. Malformed input must throw DecodingError and yield no partly filled record.
 * The last group covers equality, hashing, key tables and content types, which the round-trip
 * checks and callers comparing values depend on.
 */
#include "OrvixelAPI/Coding.h"
#include "OrvixelAPI/JsonWriter.h"
#include "OrvixelAPI/Operations.h"
#include "OrvixelAPI/Schemas.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace orvixel::api;
namespace S = orvixel::api::Components::Schemas;

namespace {

// Takes a C string, so the text ends at the first NUL byte; bodies already held as QByteArray go
// to decodeBody directly.
template <class T>
T decode(const char* json) {
  return decodeBody<T>(QByteArray(json));
}

// Keys come out sorted and slashes escaped, and the expected strings in these tests are written
// that way.
template <class T>
QByteArray encode(const T& value) {
  return writeJson(encodeJson(value), JsonStyle::Compact);
}

}  // namespace

TEST(JsonWriter, SortsKeysEscapesSlashesAndIndents) {
  const QJsonObject object{{"b", "x/y"},
                           {"a", QJsonArray{1, 2}},
                           {"c", QJsonObject{}},
                           {"d", QJsonArray{}},
                           {"e", "\"\\\n\x01é"}};
  EXPECT_EQ(writeJson(object, JsonStyle::Pretty),
            "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": \"x\\/y\",\n  \"c\": {},\n  \"d\": [],\n"
            "  \"e\": \"\\\"\\\\\\n\\u0001\xc3\xa9\"\n}");
  // The last argument turns slash escaping off; with it on, the same value would be written as
  // a\/b.
  EXPECT_EQ(writeJson(QJsonObject{{"u", "a/b"}}, JsonStyle::Compact, false), "{\"u\":\"a/b\"}");
}

TEST(JsonWriter, KeepsLargeIntegersExact) {
  // Both limits lie beyond 2^53, where a double no longer holds every integer, so passing through
  // floating point would change the digits. The minimum is spelled as -max - 1 because
  // 9223372036854775808 does not fit a signed 64-bit literal.
  const QJsonObject object{{"max", qint64(9223372036854775807LL)},
                           {"min", qint64(-9223372036854775807LL - 1)},
                           {"tenGiB", qint64(10737418240LL)}};
  EXPECT_EQ(writeJson(object, JsonStyle::Compact),
            "{\"max\":9223372036854775807,\"min\":-9223372036854775808,\"tenGiB\":10737418240}");
}

TEST(JsonCoding, IntegersMustBeExactSigned64) {
  struct Case {
    const char* json;
    // No value means that decoding must throw.
    std::optional<std::int64_t> expected;
  };
  // The largest value is accepted and one above it is refused, not wrapped or rounded. A fraction,
  // a numeric string and a boolean are refused too, with no conversion attempted.
  const Case cases[] = {
      {R"({"deleted":9223372036854775807,"freedBytes":0})", 9223372036854775807LL},
      {R"({"deleted":-3,"freedBytes":0})", -3},
      {R"({"deleted":10737418240,"freedBytes":0})", 10737418240LL},
      {R"({"deleted":1.5,"freedBytes":0})", std::nullopt},
      {R"({"deleted":9223372036854775808,"freedBytes":0})", std::nullopt},
      {R"({"deleted":"12","freedBytes":0})", std::nullopt},
      {R"({"deleted":true,"freedBytes":0})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    if (c.expected) {
      EXPECT_EQ(decode<S::BulkDeleteResponse>(c.json).deleted, *c.expected);
    } else {
      EXPECT_THROW(decode<S::BulkDeleteResponse>(c.json), DecodingError);
    }
  }
}

TEST(JsonCoding, PresenceRulesOfRequiredAndOptionalKeys) {
  // For an optional key, null means the same as absent; for a required key, both null and absence
  // are errors. An unknown key is ignored.
  const auto error = decode<S::ErrorBody>(R"({"error":"gone","message":null,"extra":1})");
  EXPECT_EQ(error.error, "gone");
  EXPECT_FALSE(error.message);
  EXPECT_EQ(encode(error), R"({"error":"gone"})");  // the unknown key does not come back
  EXPECT_THROW(decode<S::ErrorBody>(R"({"message":"x"})"), DecodingError);
  EXPECT_THROW(decode<S::ErrorBody>(R"({"error":null})"), DecodingError);
  // The top level must be an object; empty and cut-off text are reported with the same exception
  // type.
  EXPECT_THROW(decode<S::ErrorBody>(R"([])"), DecodingError);
  EXPECT_THROW(decode<S::ErrorBody>(""), DecodingError);
  EXPECT_THROW(decode<S::ErrorBody>("{"), DecodingError);
}

TEST(JsonCoding, EnumerationsMatchRawValuesExactly) {
  // %1 is filled in by QString::arg, so the cases differ only in the role.
  const char* me = R"({"id":"1","email":"e","name":"n","plan":"p","storageUsedBytes":1,
                       "storageLimitBytes":10737418240,"role":"%1","avatar":"x"})";
  EXPECT_EQ(decode<S::Me>(QString::fromUtf8(me).arg("moderator").toUtf8()).role,
            S::Me::RolePayload::moderator);
  // Matching is case-sensitive: "Admin" is refused although admin is a role. An unknown value
  // throws and is not mapped to a default.
  for (const char* bad : {"Admin", "owner", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(decode<S::Me>(QString::fromUtf8(me).arg(bad).toUtf8()), DecodingError);
  }
  // The enumerator cannot be called auto, a C++ keyword, so its name and raw value differ.
  EXPECT_EQ(rawValue(S::Settings::ShareThemePayload::automatic), "auto");
  EXPECT_EQ(enumFromRawValue<S::CreateUploadRequest::MimeTypePayload>(u"video/mp4"),
            S::CreateUploadRequest::MimeTypePayload::videoMp4);
  EXPECT_FALSE(enumFromRawValue<S::CreateUploadRequest::KindPayload>(u"Image"));
  EXPECT_EQ(allCases<S::NotificationItem::KindPayload>().size(), 4u);
}

TEST(JsonCoding, DecodingErrorNamesThePathButNotTheValue) {
  try {
    decode<Operations::ListNotifications::JsonPayload>(
        R"({"items":[{"id":1,"kind":"comment","url":"u","createdAt":"t"},
                     {"id":2,"kind":"secret-word","url":"u","createdAt":"t"}],"more":0,"lastId":2})");
    FAIL() << "decoded";
  } catch (const DecodingError& e) {
    // Indexes in the path start at 0, so the bad second item is items[1]. The description leaves
    // out the offending value, which keeps response data out of messages built from it.
    EXPECT_EQ(e.path(), "items[1].kind");
    EXPECT_FALSE(e.description().contains("secret-word"));
  }
}

TEST(JsonCoding, OptionalMembersAreLeftOutNeverNull) {
  S::CreateUploadRequest request;
  request.kind = S::CreateUploadRequest::KindPayload::video;
  request.mimeType = S::CreateUploadRequest::MimeTypePayload::videoMp4;
  request.sizeBytes = 512;
  // title and thumbFor are unset and give no key at all, not a null. Once set, they take their
  // sorted place, thumbFor before title.
  EXPECT_EQ(encode(request), R"({"kind":"video","mimeType":"video\/mp4","sizeBytes":512})");
  request.title = "My clip";
  request.thumbFor = "up1";
  EXPECT_EQ(
      encode(request),
      R"({"kind":"video","mimeType":"video\/mp4","sizeBytes":512,"thumbFor":"up1","title":"My clip"})");

  // Leaving keys out matters for a patch: only what was set is written. email was set to false and
  // appears; app has no value and does not, and neither do the untouched notification kinds.
  S::SettingsPatch patch;
  EXPECT_EQ(encode(patch), "{}");
  patch.notify = S::SettingsPatch::NotifyPayload{};
  patch.notify->comment = S::SettingsPatch::NotifyPayload::KindPayload{false, std::nullopt};
  EXPECT_EQ(encode(patch), R"({"notify":{"comment":{"email":false}}})");

  Operations::GetMediaExport::JsonPayload none;
  EXPECT_EQ(encode(none), "{}");
}

TEST(JsonCoding, NestedRecordsAndListsFailAsAWhole) {
  // multipart is optional, but once present it must be complete: without partCount the whole
  // response fails and the field is not quietly left unset.
  EXPECT_THROW(decode<S::CreateUploadResponse>(
                   R"({"id":"a","slug":"b","multipart":{"uploadId":"m","partSize":100}})"),
               DecodingError);
  const auto created = decode<S::CreateUploadResponse>(
      R"({"id":"a","slug":"b","uploadUrl":null,"x":1,"multipart":{"uploadId":"m","partSize":-1,"partCount":3}})");
  EXPECT_FALSE(created.uploadUrl);
  // Only the type is checked here, not the range, so a negative size decodes.
  EXPECT_EQ(created.multipart->partSize, -1);
  EXPECT_THROW(decode<S::CompleteUploadRequest>(R"({"parts":[null]})"), DecodingError);
  // A reply carrying its own "replies" key decodes; a comment without "replies" does not.
  const char* comment = R"({"comments":[{"id":"c","name":"n","kind":"guest","body":"b",
      "createdAt":"t","atMs":null,"replies":[{"id":"r","name":"n","kind":"owner","body":"b",
      "createdAt":"t","replies":[1]}]}],"enabled":true})";
  // The inner "replies":[1] would fail if it were read as a list of records, so success shows that
  // the key is ignored at reply level.
  const auto comments = decode<S::UploadComments>(comment);
  EXPECT_EQ(comments.comments.at(0).replies.at(0).kind, S::UploadComment::KindPayload::owner);
  // One level up, the same key is required, and its absence is an error, not an empty list.
  EXPECT_THROW(
      decode<S::UploadComments>(
          R"({"comments":[{"id":"c","name":"n","kind":"guest","body":"b","createdAt":"t"}],"enabled":true})"),
      DecodingError);
  // The number 1 is not accepted as true.
  EXPECT_THROW(decode<S::UploadComments>(R"({"comments":[],"enabled":1})"), DecodingError);
}

TEST(JsonCoding, FreeFormMapKeepsEveryMemberAndRoundTrips) {
  // Each member under urls is kept whatever its name, here "1", "2" and "a", while the unknown key
  // "other" beside it is dropped. The round trip still compares equal because "other" was not
  // stored in the first place.
  const auto urls = decode<S::PartUrlsResponse>(
      R"({"urls":{"1":"http://s/1","2":"http://s/2","a":"x"},"expiresAt":"soon","other":{}})");
  EXPECT_EQ(urls.urls.additionalProperties.size(), 3u);
  EXPECT_EQ(urls.urls.additionalProperties.at("a"), "x");
  EXPECT_EQ(decodeBody<S::PartUrlsResponse>(writeJson(encodeJson(urls))), urls);
  // Map values must be strings, the map itself may not be null, and expiresAt is required.
  for (const char* bad :
       {R"({"urls":{"1":3},"expiresAt":"t"})", R"({"urls":{"1":null},"expiresAt":"t"})",
        R"({"urls":{}})", R"({"urls":null,"expiresAt":"t"})"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(decode<S::PartUrlsResponse>(bad), DecodingError);
  }
}

TEST(JsonCoding, ConnectTokenMustNotBeEmpty) {
  // An empty token is refused like a missing one, so a decoded ConnectToken holds at least one
  // character.
  EXPECT_EQ(decode<S::ConnectToken>(R"({"token":"abc","x":1})").token, "abc");
  for (const char* bad : {R"({"token":""})", R"({"token":null})", "{}"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(decode<S::ConnectToken>(bad), DecodingError);
  }
}

TEST(JsonCoding, RecordsRoundTripToEqualValues) {
  const char* item = R"({"id":"i","slug":"s","url":"u","rawUrl":"r","kind":"gif","mimeType":"weird",
      "sizeBytes":3,"viewCount":0,"commentCount":0,"createdAt":"t"})";
  // "weird" is accepted because this record keeps the MIME type as text, unlike the upload
  // request, which uses an enumeration.
  const auto decoded = decode<S::UploadItem>(item);
  const QJsonObject written = encodeJson(decoded).toObject();
  // The input has ten keys and ten come back, so unset optional fields add none.
  EXPECT_EQ(written.size(), 10);
  EXPECT_EQ(decodeBody<S::UploadItem>(writeJson(written)), decoded);

  // The domain macro must expand to a string literal, since it is joined with the raw strings on
  // either side.
  const auto settings = decode<S::Settings>(
      R"({"longLinks":true,"shareDomain":")" ORVIXEL_SHARE_MAIN_DOMAIN R"(","shareBranding":"none",
      "shareTheme":"auto","shareShowTitle":true,"shareShowDownload":false,"shareHideCredit":false,
      "shareComments":true,"notify":{"comment":{"email":true,"app":false},"reply":{"email":true,"app":true},
      "videoView":{"email":false,"app":false},"imageView":{"email":false,"app":true}}})");
  EXPECT_FALSE(settings.expireAfterSeconds);
  EXPECT_EQ(decodeBody<S::Settings>(writeJson(encodeJson(settings))), settings);
  EXPECT_THROW(decode<S::Settings>(R"({"longLinks":true})"), DecodingError);
}

TEST(ApiValues, EqualValuesHashAlikeAndOrderMatters) {
  S::Me a{"1", "e", "n", "p", 1, 2, S::Me::RolePayload::user};
  S::Me b = a;
  EXPECT_EQ(a, b);
  // Equal values must hash alike for use in hashed containers; the reverse is not tested, as
  // unequal values may collide.
  EXPECT_EQ(std::hash<S::Me>{}(a), std::hash<S::Me>{}(b));
  b.role = S::Me::RolePayload::admin;
  EXPECT_NE(a, b);

  S::PartUrlsResponse x, y;
  // The same entries listed in another order make equal maps with equal hashes. A list of ids,
  // below, compares by position, so {a, b} and {b, a} differ.
  x.urls.additionalProperties = {{"1", "a"}, {"2", "b"}};
  y.urls.additionalProperties = {{"2", "b"}, {"1", "a"}};
  EXPECT_EQ(x, y);
  EXPECT_EQ(hashOf(x), hashOf(y));

  S::BulkDeleteRequest p{{"a", "b"}}, q{{"b", "a"}};
  EXPECT_NE(p, q);

  using Out = Operations::GetMe::Output;
  // Outputs compare by which alternative they hold and by its content.
  const Out ok(Out::Ok{json(a)});
  const Out unauthorized(Out::Unauthorized{json(S::ErrorBody{"e", {}})});
  EXPECT_EQ(ok, Out(Out::Ok{json(a)}));
  EXPECT_EQ(hashOf(ok), hashOf(Out(Out::Ok{json(a)})));
  EXPECT_NE(ok, unauthorized);
  EXPECT_EQ(Operations::AbortUpload::Output(NoContent{}),
            Operations::AbortUpload::Output(NoContent{}));
}

TEST(ApiValues, CodingKeysFollowTheFieldTable) {
  // Keys follow the declared field order, not the alphabetical order used when writing.
  EXPECT_EQ(codingKeys<S::DeviceItem>(),
            (std::vector<std::string_view>{"id", "userAgent", "ipAddress", "createdAt",
                                           "lastActiveAt", "current"}));
  EXPECT_EQ(codingKeys<Operations::GetMediaExport::JsonPayload>(),
            std::vector<std::string_view>{"export"});
  // Indexes start at 0: id, email, name, plan and the two storage fields take 0 to 5, so role is
  // 6. The lookup is case-sensitive.
  EXPECT_EQ(codingKeyIndex<S::Me>("role"), 6u);
  EXPECT_FALSE(codingKeyIndex<S::Me>("Role"));
}

TEST(ApiValues, AcceptableContentTypeComparesByRawValue) {
  // JSON is recognised in any letter case and becomes the same value as json(). Other types keep
  // their spelling and compare exactly, so Text/Plain and text/plain differ.
  EXPECT_TRUE(AcceptableContentType::fromRawValue("APPLICATION/JSON").isJson());
  const auto plain = AcceptableContentType::fromRawValue("Text/Plain");
  EXPECT_FALSE(plain.isJson());
  EXPECT_EQ(plain.rawValue(), "Text/Plain");
  EXPECT_NE(plain, AcceptableContentType::other("text/plain"));
  EXPECT_EQ(AcceptableContentType::other("application/json"), AcceptableContentType::json());
}
