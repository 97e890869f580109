/*
 * Defines value records that pair their data members with a static fields() table, which the
 * coding layer in Coding.h uses to map them to JSON. Members and tables are kept in step by hand:
 * a new member joins the defaulted equality by itself but must be added to fields() separately.
 * Enumerations list the wire text of their cases beside the enum. Requests are filled in by the
 * caller and encoded; responses are decoded and then read, with ConnectToken adding a check of its
 * own. Records nest by value, so an outer record owns what it contains.
 */
#pragma once

// The JSON records of the cloud API. Each member carries the name of its JSON key (except where
// a C++ keyword or a reserved name forces another spelling; the key is then given in the field
// table). Optional members are std::optional: absent is left out of the JSON, and a missing or
// null key reads as absent. Times, addresses, slugs, codes and tags are kept as the text
// received.

#include "OrvixelAPI/Coding.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

// The two share-domain wire strings are the service's domain names; the build sets them.
#ifndef ORVIXEL_SHARE_MAIN_DOMAIN
#define ORVIXEL_SHARE_MAIN_DOMAIN "orvixel.app"
#endif
#ifndef ORVIXEL_SHARE_SHORT_DOMAIN
// Settings uses both macros inside this header, so every translation unit must see the same
// values; otherwise the class would have conflicting definitions within one program.
#define ORVIXEL_SHARE_SHORT_DOMAIN "orvx.link"
#endif

namespace orvixel::api::Components::Schemas {

using Int = std::int64_t;
using Text = QString;
// Opt separates absent from present but empty: an Opt<Int> holding 0 is a value and is written
// out, while an empty one leaves its key out.
template <class T>
using Opt = std::optional<T>;
template <class T>
using List = std::vector<T>;

// The error body of most documented error statuses.
struct ErrorBody {
  Text error;
  // May be absent even when error is filled, so test it before use.
  Opt<Text> message;
  using Self = ErrorBody;
  // Static, so the table describes the type without needing an object, and constexpr, so it can be
  // used at compile time.
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(error), ORVIXEL_API_FIELD(message)};
  }
  // Compares member by member. Two absent messages are equal, but an absent message differs from a
  // present empty one.
  bool operator==(const ErrorBody&) const = default;
};

struct Me {
  enum class RolePayload { user, moderator, admin };
  ORVIXEL_API_ENUM_CASES(RolePayload, {user, "user"}, {moderator, "moderator"}, {admin, "admin"})

  Text id;
  Text email;
  Text name;
  Text plan;
  // Byte counts need the 64-bit Int: 5 GiB is 5368709120, beyond the 32-bit unsigned limit of
  // 4294967295. Int is signed, so limit minus used turns negative instead of wrapping when usage
  // is above the limit.
  Int storageUsedBytes = 0;
  Int storageLimitBytes = 0;
  // A Me that has not been filled in holds the plain user role, not an elevated one.
  RolePayload role = RolePayload::user;

  using Self = Me;
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(id),
                      ORVIXEL_API_FIELD(email),
                      ORVIXEL_API_FIELD(name),
                      ORVIXEL_API_FIELD(plan),
                      ORVIXEL_API_FIELD(storageUsedBytes),
                      ORVIXEL_API_FIELD(storageLimitBytes),
                      ORVIXEL_API_FIELD(role)};
  }
  bool operator==(const Me&) const = default;
};

// ---- uploads ----

struct CreateUploadRequest {
  enum class KindPayload { image, video, gif };
  ORVIXEL_API_ENUM_CASES(KindPayload, {image, "image"}, {video, "video"}, {gif, "gif"})
  enum class MimeTypePayload { imagePng, imageJpeg, imageGif, videoMp4 };
  ORVIXEL_API_ENUM_CASES(MimeTypePayload, {imagePng, "image/png"}, {imageJpeg, "image/jpeg"},
                         {imageGif, "image/gif"}, {videoMp4, "video/mp4"})

  KindPayload kind = KindPayload::image;
  // Nothing ties mimeType to kind. The defaults agree with each other, but a caller that sets only
  // kind to video would still send "image/png", so set both together.
  MimeTypePayload mimeType = MimeTypePayload::imagePng;
  Int sizeBytes = 0;
  // Leave unknown dimensions and duration empty rather than 0: an empty member is omitted from the
  // JSON, whereas 0 is sent as a real value.
  Opt<Int> width;
  Opt<Int> height;
  Opt<Int> durationMs;
  Opt<Text> title;
  Opt<Text> posterFor;
  Opt<Text> thumbFor;

  using Self = CreateUploadRequest;
  static constexpr auto fields() {
    return std::tuple{
        ORVIXEL_API_FIELD(kind),  ORVIXEL_API_FIELD(mimeType),  ORVIXEL_API_FIELD(sizeBytes),
        ORVIXEL_API_FIELD(width), ORVIXEL_API_FIELD(height),    ORVIXEL_API_FIELD(durationMs),
        ORVIXEL_API_FIELD(title), ORVIXEL_API_FIELD(posterFor), ORVIXEL_API_FIELD(thumbFor)};
  }
  bool operator==(const CreateUploadRequest&) const = default;
};

struct Multipart {
  // Distinct from the id of the CreateUploadResponse that contains this record; the two are both
  // Text, so the compiler will not catch a mix-up.
  Text uploadId;
  Int partSize = 0;
  Int partCount = 0;
  using Self = Multipart;
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(uploadId), ORVIXEL_API_FIELD(partSize),
                      ORVIXEL_API_FIELD(partCount)};
  }
  bool operator==(const Multipart&) const = default;
};

struct CreateUploadResponse {
  Text id;
  Text slug;
  // The type allows uploadUrl and multipart to be present together or both absent. Test the one
  // you need before reading it instead of inferring it from the other.
  Opt<Text> uploadUrl;
  Opt<Text> expiresAt;
  Opt<Multipart> multipart;
  using Self = CreateUploadResponse;
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(id), ORVIXEL_API_FIELD(slug), ORVIXEL_API_FIELD(uploadUrl),
                      ORVIXEL_API_FIELD(expiresAt), ORVIXEL_API_FIELD(multipart)};
  }
  bool operator==(const CreateUploadResponse&) const = default;
};

struct QuotaExceeded {
  // ErrorBody reads the same "error" key as free text. This enum has a single case, so the record
  // suits just the "quota_exceeded" answer and other error texts have no case here.
  enum class ErrorPayload { quotaExceeded };
  ORVIXEL_API_ENUM_CASES(ErrorPayload, {quotaExceeded, "quota_exceeded"})

  ErrorPayload error = ErrorPayload::quotaExceeded;
  Int usedBytes = 0;
  Int limitBytes = 0;
  using Self = QuotaExceeded;
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(error), ORVIXEL_API_FIELD(usedBytes),
                      ORVIXEL_API_FIELD(limitBytes)};
  }
  bool operator==(const QuotaExceeded&) const = default;
};

struct UploadedPart {
  // partListInOrder fills this record by position as {number, etag}, so a member inserted before
  // etag, or a change of order, affects that call too.
  Int partNumber = 0;
  Text etag;
  using Self = UploadedPart;
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(partNumber), ORVIXEL_API_FIELD(etag)};
  }
  bool operator==(const UploadedPart&) const = default;
};

// The list is sent in the order given; callers build it in ascending part number
// (partListInOrder below), which storage services require.
struct CompleteUploadRequest {
  List<UploadedPart> parts;
  using Self = CompleteUploadRequest;
  static constexpr auto fields() { return std::tuple{ORVIXEL_API_FIELD(parts)}; }
  bool operator==(const CompleteUploadRequest&) const = default;
};

// The parts of a multipart transfer in ascending part number, from the tags kept by number.
List<UploadedPart> partListInOrder(const std::map<Int, Text>& etags);

struct CompleteUploadResponse {
  Text url;
  using Self = CompleteUploadResponse;
  static constexpr auto fields() { return std::tuple{ORVIXEL_API_FIELD(url)}; }
  bool operator==(const CompleteUploadResponse&) const = default;
};

struct PartUrlsRequest {
  // Order and duplicates are kept as the caller gives them. The answer is keyed by text, so the
  // address for number 7 is found under "7" in PartUrlsResponse.
  List<Int> partNumbers;
  using Self = PartUrlsRequest;
  static constexpr auto fields() { return std::tuple{ORVIXEL_API_FIELD(partNumbers)}; }
  bool operator==(const PartUrlsRequest&) const = default;
};

struct PartUrlsResponse {
  // The "urls" object: every member is one entry, its name the key (a part number in decimal,
  // as the service sends it; not checked) and its string value the address.
  struct UrlsPayload {
    // Text keys sort as text: "1", "2" and "10" iterate as "1", "10", "2". Look an address up by
    // its number in decimal instead of relying on iteration order.
    std::map<Text, Text> additionalProperties;
    // Marks the record as an open map for the coding layer, so that additionalProperties is not
    // taken for a JSON key of that name. Being static, it takes no part in equality.
    static constexpr bool freeForm = true;
    using Self = UrlsPayload;
    static constexpr auto fields() { return std::tuple{ORVIXEL_API_FIELD(additionalProperties)}; }
    bool operator==(const UrlsPayload&) const = default;
  };

  UrlsPayload urls;
  // One expiry stands for the whole set of addresses in this answer; there is none per part.
  Text expiresAt;
  using Self = PartUrlsResponse;
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(urls), ORVIXEL_API_FIELD(expiresAt)};
  }
  bool operator==(const PartUrlsResponse&) const = default;
};

struct NotificationItem {
  // The cases have the same names as the members of NotifySettings and
  // SettingsPatch::NotifyPayload, so a new kind usually means a change in those two as well.
  enum class KindPayload { comment, reply, videoView, imageView };
  ORVIXEL_API_ENUM_CASES(KindPayload, {comment, "comment"}, {reply, "reply"},
                         {videoView, "videoView"}, {imageView, "imageView"})

  Int id = 0;
  KindPayload kind = KindPayload::comment;
  // Absent is a normal state for actorName and title, so text built from them needs a fallback.
  Opt<Text> actorName;
  Opt<Text> title;
  Text url;
  Text createdAt;
  using Self = NotificationItem;
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(id),        ORVIXEL_API_FIELD(kind),
                      ORVIXEL_API_FIELD(actorName), ORVIXEL_API_FIELD(title),
                      ORVIXEL_API_FIELD(url),       ORVIXEL_API_FIELD(createdAt)};
  }
  bool operator==(const NotificationItem&) const = default;
};

// ---- connect codes ----

struct CreateConnectCodeRequest {
  Text challenge;
  Text device;
  Opt<Text> deviceId;
  // Has three states: absent omits the key, an empty list is sent as an empty array, and a filled
  // list sends its entries. Do not use an empty list to mean "not given".
  Opt<List<Text>> replace;
  using Self = CreateConnectCodeRequest;
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(challenge), ORVIXEL_API_FIELD(device),
                      ORVIXEL_API_FIELD(deviceId), ORVIXEL_API_FIELD(replace)};
  }
  bool operator==(const CreateConnectCodeRequest&) const = default;
};

struct MacLimit {
  // Both refusals share one body, so read error to tell "mac_limit" from "swap_limit" before
  // acting on the counts.
  enum class ErrorPayload { macLimit, swapLimit };
  ORVIXEL_API_ENUM_CASES(ErrorPayload, {macLimit, "mac_limit"}, {swapLimit, "swap_limit"})

  struct MacsPayloadPayload {
    Text id;
    Text name;
    Text lastActiveAt;
    using Self = MacsPayloadPayload;
    static constexpr auto fields() {
      return std::tuple{ORVIXEL_API_FIELD(id), ORVIXEL_API_FIELD(name),
                        ORVIXEL_API_FIELD(lastActiveAt)};
    }
    bool operator==(const MacsPayloadPayload&) const = default;
  };

  ErrorPayload error = ErrorPayload::macLimit;
  Int limit = 0;
  List<MacsPayloadPayload> macs;
  Int swapsLeft = 0;
  // Can be absent whatever swapsLeft holds, so a count of 0 does not guarantee a reset time to
  // show.
  Opt<Text> swapsResetAt;
  using Self = MacLimit;
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(error), ORVIXEL_API_FIELD(limit), ORVIXEL_API_FIELD(macs),
                      ORVIXEL_API_FIELD(swapsLeft), ORVIXEL_API_FIELD(swapsResetAt)};
  }
  bool operator==(const MacLimit&) const = default;
};

struct ExchangeConnectCodeRequest {
  Text code;
  Text verifier;
  using Self = ExchangeConnectCodeRequest;
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(code), ORVIXEL_API_FIELD(verifier)};
  }
  bool operator==(const ExchangeConnectCodeRequest&) const = default;
};

// An empty token would read as signed in while every request is refused, so it does not
// decode: the sign-in fails and nothing is stored.
struct ConnectToken {
  Text token;
  using Self = ConnectToken;
  static constexpr auto fields() { return std::tuple{ORVIXEL_API_FIELD(token)}; }
  // Reports failure through the path and returns nothing. It concerns decoded data: a ConnectToken
  // built in code starts with an empty token and constructing it triggers no check.
  void checkDecoded(DecodePath& path) const;
  bool operator==(const ConnectToken&) const = default;
};

// ---- share settings ----

struct NotifyKindSettings {
  // Both channels are plain bools, so a full settings record states each one. The patch uses its
  // own KindPayload, where either may be left out.
  bool email = false;
  bool app = false;
  using Self = NotifyKindSettings;
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(email), ORVIXEL_API_FIELD(app)};
  }
  bool operator==(const NotifyKindSettings&) const = default;
};

struct NotifySettings {
  using CommentPayload = NotifyKindSettings;
  using ReplyPayload = NotifyKindSettings;
  using VideoViewPayload = NotifyKindSettings;
  using ImageViewPayload = NotifyKindSettings;

  // The four aliases name one type, so assigning comment to reply by mistake compiles without
  // complaint.
  CommentPayload comment;
  ReplyPayload reply;
  VideoViewPayload videoView;
  ImageViewPayload imageView;
  using Self = NotifySettings;
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(comment), ORVIXEL_API_FIELD(reply),
                      ORVIXEL_API_FIELD(videoView), ORVIXEL_API_FIELD(imageView)};
  }
  bool operator==(const NotifySettings&) const = default;
};

struct Settings {
  enum class ShareDomainPayload { mainDomain, shortLinkDomain };
  // The two domain texts must differ, or a received value could not be matched to a single case.
  ORVIXEL_API_ENUM_CASES(ShareDomainPayload, {mainDomain, ORVIXEL_SHARE_MAIN_DOMAIN},
                         {shortLinkDomain, ORVIXEL_SHARE_SHORT_DOMAIN})
  enum class ShareBrandingPayload { name, orvixel, none };
  ORVIXEL_API_ENUM_CASES(ShareBrandingPayload, {name, "name"}, {orvixel, "orvixel"}, {none, "none"})
  // "auto" is a keyword; the case keeps the wire text.
  enum class ShareThemePayload { automatic, light, dark };
  ORVIXEL_API_ENUM_CASES(ShareThemePayload, {automatic, "auto"}, {light, "light"}, {dark, "dark"})

  bool longLinks = false;
  // Absent and 0 are different values here; compare with has_value() rather than treating 0 as
  // unset.
  Opt<Int> expireAfterSeconds;
  ShareDomainPayload shareDomain = ShareDomainPayload::mainDomain;
  ShareBrandingPayload shareBranding = ShareBrandingPayload::name;
  ShareThemePayload shareTheme = ShareThemePayload::automatic;
  bool shareShowTitle = false;
  bool shareShowDownload = false;
  bool shareHideCredit = false;
  bool shareComments = false;
  NotifySettings notify;
  using Self = Settings;
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(longLinks),         ORVIXEL_API_FIELD(expireAfterSeconds),
                      ORVIXEL_API_FIELD(shareDomain),       ORVIXEL_API_FIELD(shareBranding),
                      ORVIXEL_API_FIELD(shareTheme),        ORVIXEL_API_FIELD(shareShowTitle),
                      ORVIXEL_API_FIELD(shareShowDownload), ORVIXEL_API_FIELD(shareHideCredit),
                      ORVIXEL_API_FIELD(shareComments),     ORVIXEL_API_FIELD(notify)};
  }
  bool operator==(const Settings&) const = default;
};

// A partial update: at every level a member is absent or carries a value.
struct SettingsPatch {
  using ShareDomainPayload = Settings::ShareDomainPayload;
  using ShareBrandingPayload = Settings::ShareBrandingPayload;
  using ShareThemePayload = Settings::ShareThemePayload;

  // Presence is tracked at three levels. To switch off only e-mail for replies, set notify, then
  // reply, then email to false, giving {"notify":{"reply":{"email":false}}}; the app channel and
  // the other kinds stay unmentioned.
  struct NotifyPayload {
    struct KindPayload {
      // Testing an Opt<bool> in a condition asks whether it is present, not whether it is true:
      // one holding false passes the test. Dereference it to get the setting.
      Opt<bool> email;
      Opt<bool> app;
      using Self = KindPayload;
      static constexpr auto fields() {
        return std::tuple{ORVIXEL_API_FIELD(email), ORVIXEL_API_FIELD(app)};
      }
      bool operator==(const KindPayload&) const = default;
    };
    using CommentPayload = KindPayload;
    using ReplyPayload = KindPayload;
    using VideoViewPayload = KindPayload;
    using ImageViewPayload = KindPayload;

    Opt<CommentPayload> comment;
    Opt<ReplyPayload> reply;
    Opt<VideoViewPayload> videoView;
    Opt<ImageViewPayload> imageView;
    using Self = NotifyPayload;
    static constexpr auto fields() {
      return std::tuple{ORVIXEL_API_FIELD(comment), ORVIXEL_API_FIELD(reply),
                        ORVIXEL_API_FIELD(videoView), ORVIXEL_API_FIELD(imageView)};
    }
    bool operator==(const NotifyPayload&) const = default;
  };

  Opt<bool> longLinks;
  // Empty leaves the key out of the patch, so it says nothing about expiry rather than asking for
  // none.
  Opt<Int> expireAfterSeconds;
  // The enum types are those of Settings, so a value read there can be assigned here without
  // conversion.
  Opt<ShareDomainPayload> shareDomain;
  Opt<ShareBrandingPayload> shareBranding;
  Opt<ShareThemePayload> shareTheme;
  Opt<bool> shareShowTitle;
  Opt<bool> shareShowDownload;
  Opt<bool> shareHideCredit;
  Opt<bool> shareComments;
  // A present NotifyPayload with no members set still puts an empty object in the JSON. Leave
  // notify itself empty when no notification setting changes.
  Opt<NotifyPayload> notify;
  using Self = SettingsPatch;
  // A new setting has to be added here and in Settings, in the members and the table of both.
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(longLinks),         ORVIXEL_API_FIELD(expireAfterSeconds),
                      ORVIXEL_API_FIELD(shareDomain),       ORVIXEL_API_FIELD(shareBranding),
                      ORVIXEL_API_FIELD(shareTheme),        ORVIXEL_API_FIELD(shareShowTitle),
                      ORVIXEL_API_FIELD(shareShowDownload), ORVIXEL_API_FIELD(shareHideCredit),
                      ORVIXEL_API_FIELD(shareComments),     ORVIXEL_API_FIELD(notify)};
  }
  // Comparing with SettingsPatch{} shows whether anything was set. A patch with a present but
  // empty notify does not count as equal to it.
  bool operator==(const SettingsPatch&) const = default;
};

// ---- media export ----

struct MediaExport {
  enum class StatusPayload { pending, ready, failed, expired };
  ORVIXEL_API_ENUM_CASES(StatusPayload, {pending, "pending"}, {ready, "ready"}, {failed, "failed"},
                         {expired, "expired"})

  Text id;
  // The type does not bind the optional members to the status, so "ready" alone does not prove
  // that downloadUrl is present, nor "failed" that error is. Check both the status and the member.
  StatusPayload status = StatusPayload::pending;
  Opt<Int> fileCount;
  Opt<Int> sizeBytes;
  Opt<Text> error;
  Text createdAt;
  Opt<Text> expiresAt;
  Opt<Text> downloadUrl;
  using Self = MediaExport;
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(id),        ORVIXEL_API_FIELD(status),
                      ORVIXEL_API_FIELD(fileCount), ORVIXEL_API_FIELD(sizeBytes),
                      ORVIXEL_API_FIELD(error),     ORVIXEL_API_FIELD(createdAt),
                      ORVIXEL_API_FIELD(expiresAt), ORVIXEL_API_FIELD(downloadUrl)};
  }
  bool operator==(const MediaExport&) const = default;
};

// ---- upload library ----

struct UploadItem {
  // Has the same cases as CreateUploadRequest::KindPayload but is a separate type, so moving a
  // value from one to the other takes an explicit mapping.
  enum class KindPayload { image, video, gif };
  ORVIXEL_API_ENUM_CASES(KindPayload, {image, "image"}, {video, "video"}, {gif, "gif"})

  Text id;
  Text slug;
  Text url;
  Text rawUrl;
  Opt<Text> posterUrl;
  Opt<Text> thumbUrl;
  KindPayload kind = KindPayload::image;
  // Plain text here, unlike the enum in CreateUploadRequest, so an item whose type is outside
  // those four can still be represented.
  Text mimeType;
  Opt<Text> title;
  Int sizeBytes = 0;
  Opt<Int> width;
  Opt<Int> height;
  Opt<Int> durationMs;
  Int viewCount = 0;
  Int commentCount = 0;
  Text createdAt;
  Opt<Text> expiresAt;
  using Self = UploadItem;
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(id),           ORVIXEL_API_FIELD(slug),
                      ORVIXEL_API_FIELD(url),          ORVIXEL_API_FIELD(rawUrl),
                      ORVIXEL_API_FIELD(posterUrl),    ORVIXEL_API_FIELD(thumbUrl),
                      ORVIXEL_API_FIELD(kind),         ORVIXEL_API_FIELD(mimeType),
                      ORVIXEL_API_FIELD(title),        ORVIXEL_API_FIELD(sizeBytes),
                      ORVIXEL_API_FIELD(width),        ORVIXEL_API_FIELD(height),
                      ORVIXEL_API_FIELD(durationMs),   ORVIXEL_API_FIELD(viewCount),
                      ORVIXEL_API_FIELD(commentCount), ORVIXEL_API_FIELD(createdAt),
                      ORVIXEL_API_FIELD(expiresAt)};
  }
  bool operator==(const UploadItem&) const = default;
};

struct ListUploadsResponse {
  List<UploadItem> items;
  // Independent of items in the type: an empty page does not by itself mean that the cursor is
  // absent, so decide on further pages by the cursor.
  Opt<Text> nextCursor;
  using Self = ListUploadsResponse;
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(items), ORVIXEL_API_FIELD(nextCursor)};
  }
  bool operator==(const ListUploadsResponse&) const = default;
};

struct RenameUploadRequest {
  // Not optional, unlike the title of CreateUploadRequest: an empty title is sent as an empty
  // string, not omitted.
  Text title;
  using Self = RenameUploadRequest;
  static constexpr auto fields() { return std::tuple{ORVIXEL_API_FIELD(title)}; }
  bool operator==(const RenameUploadRequest&) const = default;
};

struct BulkDeleteRequest {
  // Sent as given, with duplicates kept and an empty list written as an empty array.
  List<Text> ids;
  using Self = BulkDeleteRequest;
  static constexpr auto fields() { return std::tuple{ORVIXEL_API_FIELD(ids)}; }
  bool operator==(const BulkDeleteRequest&) const = default;
};

struct BulkDeleteResponse {
  // Totals only. If three ids were sent and deleted is 2, the answer does not tell which one was
  // left.
  Int deleted = 0;
  Int freedBytes = 0;
  using Self = BulkDeleteResponse;
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(deleted), ORVIXEL_API_FIELD(freedBytes)};
  }
  bool operator==(const BulkDeleteResponse&) const = default;
};

// ---- comments ----

struct UploadComment {
  enum class KindPayload { owner, user, guest };
  ORVIXEL_API_ENUM_CASES(KindPayload, {owner, "owner"}, {user, "user"}, {guest, "guest"})

  // A reply; replies nest one level below a comment and no further.
  struct RepliesPayloadPayload {
    using KindPayload = UploadComment::KindPayload;
    Text id;
    Text name;
    // The alias above refers to the outer enum, so the kinds of a reply and a comment compare
    // directly. The enum must therefore stay declared before this struct.
    KindPayload kind = KindPayload::user;
    Text body;
    Opt<Int> atMs;
    Text createdAt;
    using Self = RepliesPayloadPayload;
    static constexpr auto fields() {
      return std::tuple{ORVIXEL_API_FIELD(id),   ORVIXEL_API_FIELD(name),
                        ORVIXEL_API_FIELD(kind), ORVIXEL_API_FIELD(body),
                        ORVIXEL_API_FIELD(atMs), ORVIXEL_API_FIELD(createdAt)};
    }
    bool operator==(const RepliesPayloadPayload&) const = default;
  };

  Text id;
  Text name;
  KindPayload kind = KindPayload::user;
  Text body;
  // A present 0 is a position of its own and differs from absent, so test for presence and not for
  // a nonzero value.
  Opt<Int> atMs;
  Text createdAt;
  List<RepliesPayloadPayload> replies;
  using Self = UploadComment;
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(id),     ORVIXEL_API_FIELD(name),
                      ORVIXEL_API_FIELD(kind),   ORVIXEL_API_FIELD(body),
                      ORVIXEL_API_FIELD(atMs),   ORVIXEL_API_FIELD(createdAt),
                      ORVIXEL_API_FIELD(replies)};
  }
  bool operator==(const UploadComment&) const = default;
};

struct UploadComments {
  List<UploadComment> comments;
  // Separate from the list: comments may hold entries while enabled is false, so an empty list is
  // no sign that commenting is off.
  bool enabled = false;
  using Self = UploadComments;
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(comments), ORVIXEL_API_FIELD(enabled)};
  }
  bool operator==(const UploadComments&) const = default;
};

// ---- devices ----

struct DeviceItem {
  Text id;
  Opt<Text> userAgent;
  Opt<Text> ipAddress;
  Text createdAt;
  Text lastActiveAt;
  // Set per item; the list type does not ensure that exactly one device is current, so code
  // searching for it must cope with none.
  bool current = false;
  using Self = DeviceItem;
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(id),           ORVIXEL_API_FIELD(userAgent),
                      ORVIXEL_API_FIELD(ipAddress),    ORVIXEL_API_FIELD(createdAt),
                      ORVIXEL_API_FIELD(lastActiveAt), ORVIXEL_API_FIELD(current)};
  }
  bool operator==(const DeviceItem&) const = default;
};

struct ListDevicesResponse {
  // The JSON is an object with an "items" key, not a bare array.
  List<DeviceItem> items;
  using Self = ListDevicesResponse;
  static constexpr auto fields() { return std::tuple{ORVIXEL_API_FIELD(items)}; }
  bool operator==(const ListDevicesResponse&) const = default;
};

}  // namespace orvixel::api::Components::Schemas

namespace orvixel::api {
// No server address is built in: the base URL always comes from the caller.
namespace Servers {}
// The API defines no shared parameters, request bodies, responses or headers.
namespace Components::Parameters {}
namespace Components::RequestBodies {}
namespace Components::Responses {}
namespace Components::Headers {}
}  // namespace orvixel::api
