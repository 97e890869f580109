/*
 * Describes each cloud operation purely as a type, so that generic code can build its request and
 * read its answer. An Input combines path, query, headers and body as the operation needs, and
 * fields() lists the members in order for code that walks records. An Output names the documented
 * statuses with their body types; Output::read matches the status against them and puts any other
 * answer in Undocumented. The list macro at the end pairs a method name with each operation type,
 * so a new operation needs both a struct and a list entry.
 */
#pragma once

// The twenty operations of the cloud API. Each is a type holding its id, method, path template
// ("{}" per path parameter), Input and Output; the client turns an Input into a request and an
// answer into the Output.

#include "OrvixelAPI/OperationFamily.h"
#include "OrvixelAPI/Schemas.h"

#include <optional>
#include <string_view>

namespace orvixel::api {

// ---- input shapes ----

// The path of operations addressed by one identifier.
struct IdPath {
  IdPath() = default;
  // Not explicit, so a QString converts where a path is expected, as in PathInput<IdPath>(id,
  // headers).
  IdPath(QString id) : id(std::move(id)) {}
  QString id;
  using Self = IdPath;
  // pathParameters reads the members in this order to fill the "{}" places of a template.
  static constexpr auto fields() { return std::tuple{ORVIXEL_API_FIELD(id)}; }
  bool operator==(const IdPath&) const = default;
};

// For operations that send neither path parameters, query nor body. Default headers carry the
// default accept list, which is written as "application/json".
struct HeadersInput {
  using Headers = api::Headers;
  HeadersInput(Headers headers = {}) : headers(std::move(headers)) {}
  Headers headers;
  using Self = HeadersInput;
  static constexpr auto fields() { return std::tuple{ORVIXEL_API_FIELD(headers)}; }
  bool operator==(const HeadersInput&) const = default;
};

// Input of an operation addressed by its path alone. A default-built IdPath holds an empty id,
// which renderPath refuses with a ClientError, so the path must be filled in before the request is
// built.
template <class P>
struct PathInput {
  using Path = P;
  using Headers = api::Headers;
  // With both arguments defaulted, this also serves as the default constructor and as a conversion
  // from a path.
  PathInput(Path path = {}, Headers headers = {})
      : path(std::move(path)), headers(std::move(headers)) {}
  Path path;
  Headers headers;
  using Self = PathInput;
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(path), ORVIXEL_API_FIELD(headers)};
  }
  bool operator==(const PathInput&) const = default;
};

// Input of a listing with filters. The Query types used here have only optional members, so a
// default query renders as empty text and the request path gets no "?".
template <class Q>
struct QueryInput {
  using Query = Q;
  using Headers = api::Headers;
  QueryInput(Query query = {}, Headers headers = {})
      : query(std::move(query)), headers(std::move(headers)) {}
  Query query;
  Headers headers;
  using Self = QueryInput;
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(query), ORVIXEL_API_FIELD(headers)};
  }
  bool operator==(const QueryInput&) const = default;
};

// Input with a body that is always present: leaving the argument out still holds a default-built B
// rather than no body.
template <class B>
struct BodyInput {
  using Headers = api::Headers;
  using Body = JsonBody<B>;
  // Headers come first, so a caller content with the defaults writes ({}, json(record)).
  BodyInput(Headers headers = {}, Body body = {})
      : headers(std::move(headers)), body(std::move(body)) {}
  Headers headers;
  Body body;
  using Self = BodyInput;
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(headers), ORVIXEL_API_FIELD(body)};
  }
  bool operator==(const BodyInput&) const = default;
};

// Joins an addressed resource with a mandatory JSON body. As in PathInput, a default path does not
// render and has to be set.
template <class P, class B>
struct PathBodyInput {
  using Path = P;
  using Headers = api::Headers;
  using Body = JsonBody<B>;
  // The body is last, so default headers still need a {} between path and body.
  PathBodyInput(Path path = {}, Headers headers = {}, Body body = {})
      : path(std::move(path)), headers(std::move(headers)), body(std::move(body)) {}
  Path path;
  Headers headers;
  Body body;
  using Self = PathBodyInput;
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(path), ORVIXEL_API_FIELD(headers), ORVIXEL_API_FIELD(body)};
  }
  bool operator==(const PathBodyInput&) const = default;
};

// An input whose body may be absent: then no body and no Content-Type are sent.
template <class P, class B>
struct PathOptionalBodyInput {
  using Path = P;
  using Headers = api::Headers;
  using Body = JsonBody<B>;
  PathOptionalBodyInput(Path path = {}, Headers headers = {}, std::optional<Body> body = {})
      : path(std::move(path)), headers(std::move(headers)), body(std::move(body)) {}
  Path path;
  Headers headers;
  // An engaged optional holding a default-built record differs from nullopt: it counts as a body,
  // and the two compare unequal.
  std::optional<Body> body;
  using Self = PathOptionalBodyInput;
  static constexpr auto fields() {
    return std::tuple{ORVIXEL_API_FIELD(path), ORVIXEL_API_FIELD(headers), ORVIXEL_API_FIELD(body)};
  }
  bool operator==(const PathOptionalBodyInput&) const = default;
};

namespace Operations {
namespace S = Components::Schemas;

using ErrorBody = S::ErrorBody;

// Gives an operation its constants. They are static constexpr members, hence implicitly inline, so
// this header can be included in many sources, and the views point at literals that live as long
// as the program.
#define ORVIXEL_API_OPERATION(Name, id_, method_, path_)  \
  static constexpr std::string_view id = id_;             \
  static constexpr std::string_view method = method_;     \
  static constexpr std::string_view pathTemplate = path_; \
  using AcceptableContentType = api::AcceptableContentType;

// The id is escaped into the single "{}": "a/b" gives /v1/uploads/a%2Fb/abort. A 204 is accepted
// without looking at content type or body.
struct AbortUpload {
  ORVIXEL_API_OPERATION(AbortUpload, "abortUpload", "POST", "/v1/uploads/{}/abort")
  using Input = PathInput<IdPath>;
  using Output =
      api::Output<NoContent, Documented<UnauthorizedStatus, ErrorBody>,
                  Documented<NotFoundStatus, ErrorBody>, Documented<ConflictStatus, ErrorBody>>;
};

// Has no placeholder; the request details travel in the body. 404 is not documented here, so such
// an answer arrives as undocumented with its body unread.
struct BulkDeleteUploads {
  ORVIXEL_API_OPERATION(BulkDeleteUploads, "bulkDeleteUploads", "POST", "/v1/uploads/bulk-delete")
  using Input = BodyInput<S::BulkDeleteRequest>;
  using Output = api::Output<Documented<OkStatus, S::BulkDeleteResponse>,
                             Documented<UnauthorizedStatus, ErrorBody>>;
};

// The one operation whose body is optional. A nullopt body and a default-built
// CompleteUploadRequest are therefore different requests.
struct CompleteUpload {
  ORVIXEL_API_OPERATION(CompleteUpload, "completeUpload", "POST", "/v1/uploads/{}/complete")
  using Input = PathOptionalBodyInput<IdPath, S::CompleteUploadRequest>;
  using Output =
      api::Output<Documented<OkStatus, S::CompleteUploadResponse>,
                  Documented<UnauthorizedStatus, ErrorBody>, Documented<NotFoundStatus, ErrorBody>,
                  Documented<ConflictStatus, ErrorBody>,
                  Documented<UnprocessableContentStatus, ErrorBody>>;
};

// 409 and 429 carry a MacLimit instead of the usual ErrorBody. The two alternatives stay distinct
// types because the status tag is part of Documented, so the variant can tell them apart.
struct CreateConnectCode {
  ORVIXEL_API_OPERATION(CreateConnectCode, "createConnectCode", "POST", "/v1/connect/code")
  // The success body.
  struct JsonPayload {
    QString code;
    using Self = JsonPayload;
    static constexpr auto fields() { return std::tuple{ORVIXEL_API_FIELD(code)}; }
    bool operator==(const JsonPayload&) const = default;
  };
  using Input = BodyInput<S::CreateConnectCodeRequest>;
  using Output =
      api::Output<Documented<OkStatus, JsonPayload>, Documented<UnauthorizedStatus, ErrorBody>,
                  Documented<ConflictStatus, S::MacLimit>,
                  Documented<TooManyRequestsStatus, S::MacLimit>>;
};

// The text() of this query lists the members by hand, so a new filter has to be added both to
// fields() and there. Absent filters are left out: cursor "a b" with limit 50 gives
// "cursor=a%20b&limit=50".
struct ListUploads {
  ORVIXEL_API_OPERATION(ListUploads, "listUploads", "GET", "/v1/uploads")
  struct Query {
    enum class SortPayload { created, size };
    // The case texts let QueryWriter's enum overload write the member, as in sort=size.
    ORVIXEL_API_ENUM_CASES(SortPayload, {created, "created"}, {size, "size"})
    enum class KindPayload { image, video, gif };
    ORVIXEL_API_ENUM_CASES(KindPayload, {image, "image"}, {video, "video"}, {gif, "gif"})

    Query() = default;
    std::optional<QString> cursor;
    // Written in decimal as given; no range is checked here.
    std::optional<std::int64_t> limit;
    std::optional<SortPayload> sort;
    std::optional<QString> q;
    std::optional<KindPayload> kind;

    using Self = Query;
    // Same order as text() writes, so the generic queryText and text() agree on the result.
    static constexpr auto fields() {
      return std::tuple{ORVIXEL_API_FIELD(cursor), ORVIXEL_API_FIELD(limit),
                        ORVIXEL_API_FIELD(sort), ORVIXEL_API_FIELD(q), ORVIXEL_API_FIELD(kind)};
    }
    bool operator==(const Query&) const = default;
  };
  using Input = QueryInput<Query>;
  using Output = api::Output<Documented<OkStatus, S::ListUploadsResponse>,
                             Documented<BadRequestStatus, ErrorBody>,
                             Documented<UnauthorizedStatus, ErrorBody>>;
};

// Shares its path with ListUploads and differs by method. Success is 201, so a 200 would be
// undocumented, and a 413 carries QuotaExceeded rather than ErrorBody.
struct CreateUpload {
  ORVIXEL_API_OPERATION(CreateUpload, "createUpload", "POST", "/v1/uploads")
  using Input = BodyInput<S::CreateUploadRequest>;
  using Output =
      api::Output<Documented<CreatedStatus, S::CreateUploadResponse>,
                  Documented<UnauthorizedStatus, ErrorBody>, Documented<NotFoundStatus, ErrorBody>,
                  Documented<ContentTooLargeStatus, S::QuotaExceeded>>;
};

// The success body has the same record type as the request body, so a change to
// RenameUploadRequest affects both directions.
struct RenameUpload {
  ORVIXEL_API_OPERATION(RenameUpload, "renameUpload", "PATCH", "/v1/uploads/{}")
  using Input = PathBodyInput<IdPath, S::RenameUploadRequest>;
  using Output =
      api::Output<Documented<OkStatus, S::RenameUploadRequest>,
                  Documented<UnauthorizedStatus, ErrorBody>, Documented<NotFoundStatus, ErrorBody>>;
};

// Same path template as RenameUpload, told apart by the method. Calling noContent() on a 404
// outcome throws UnexpectedResponseError, so check the alternative first where a missing upload is
// expected.
struct DeleteUpload {
  ORVIXEL_API_OPERATION(DeleteUpload, "deleteUpload", "DELETE", "/v1/uploads/{}")
  using Input = PathInput<IdPath>;
  using Output = api::Output<NoContent, Documented<UnauthorizedStatus, ErrorBody>,
                             Documented<NotFoundStatus, ErrorBody>>;
};

// The only operation with two placeholders, hence a path type of its own.
struct DeleteUploadComment {
  ORVIXEL_API_OPERATION(DeleteUploadComment, "deleteUploadComment", "DELETE",
                        "/v1/uploads/{}/comments/{}")
  struct Path {
    Path() = default;
    Path(QString id, QString commentId) : id(std::move(id)), commentId(std::move(commentId)) {}
    QString id;
    QString commentId;
    using Self = Path;
    // The order must follow the template: "u1" and "c2" give /v1/uploads/u1/comments/c2. Both
    // members are QString, so swapping them would compile and address something else.
    static constexpr auto fields() {
      return std::tuple{ORVIXEL_API_FIELD(id), ORVIXEL_API_FIELD(commentId)};
    }
    bool operator==(const Path&) const = default;
  };
  using Input = PathInput<Path>;
  using Output = api::Output<NoContent, Documented<UnauthorizedStatus, ErrorBody>,
                             Documented<NotFoundStatus, ErrorBody>>;
};

// The only operation that does not document 401. Its Output has no usable unauthorized() accessor,
// and a 401 arrives as undocumented.
struct ExchangeConnectCode {
  ORVIXEL_API_OPERATION(ExchangeConnectCode, "exchangeConnectCode", "POST", "/v1/connect/token")
  using Input = BodyInput<S::ExchangeConnectCodeRequest>;
  using Output =
      api::Output<Documented<OkStatus, S::ConnectToken>, Documented<BadRequestStatus, ErrorBody>,
                  Documented<ConflictStatus, ErrorBody>,
                  Documented<TooManyRequestsStatus, ErrorBody>>;
};

// Takes nothing but headers, so a default-built Input is complete.
struct GetMe {
  ORVIXEL_API_OPERATION(GetMe, "getMe", "GET", "/v1/me")
  using Input = HeadersInput;
  using Output =
      api::Output<Documented<OkStatus, S::Me>, Documented<UnauthorizedStatus, ErrorBody>>;
};

struct GetMediaExport {
  ORVIXEL_API_OPERATION(GetMediaExport, "getMediaExport", "GET", "/v1/account/export")
  // The success body; "export" is a keyword, so the member is export_.
  struct JsonPayload {
    // A 200 answer may leave this empty, so test it before reading the MediaExport.
    std::optional<S::MediaExport> export_;
    // Calls field() directly because the key and the member name differ, and names JsonPayload
    // itself, so no Self alias is needed.
    static constexpr auto fields() {
      return std::tuple{::orvixel::api::field("export", &JsonPayload::export_)};
    }
    bool operator==(const JsonPayload&) const = default;
  };
  using Input = HeadersInput;
  using Output =
      api::Output<Documented<OkStatus, JsonPayload>, Documented<UnauthorizedStatus, ErrorBody>>;
};

// A POST without a body. Its 202 answer is the MediaExport itself, whereas GetMediaExport wraps
// the same record in an "export" member.
struct RequestMediaExport {
  ORVIXEL_API_OPERATION(RequestMediaExport, "requestMediaExport", "POST", "/v1/account/export")
  using Input = HeadersInput;
  using Output =
      api::Output<Documented<AcceptedStatus, S::MediaExport>,
                  Documented<UnauthorizedStatus, ErrorBody>, Documented<ConflictStatus, ErrorBody>,
                  Documented<UnprocessableContentStatus, ErrorBody>,
                  Documented<TooManyRequestsStatus, ErrorBody>>;
};

// Uses POST because the request record goes in the body, next to the upload id in the path. The
// body is mandatory, unlike that of CompleteUpload.
struct GetPartUrls {
  ORVIXEL_API_OPERATION(GetPartUrls, "getPartUrls", "POST", "/v1/uploads/{}/parts")
  using Input = PathBodyInput<IdPath, S::PartUrlsRequest>;
  using Output =
      api::Output<Documented<OkStatus, S::PartUrlsResponse>,
                  Documented<UnauthorizedStatus, ErrorBody>, Documented<NotFoundStatus, ErrorBody>,
                  Documented<ConflictStatus, ErrorBody>>;
};

// Uses the same path as UpdateSettings, with GET.
struct GetSettings {
  ORVIXEL_API_OPERATION(GetSettings, "getSettings", "GET", "/v1/settings")
  using Input = HeadersInput;
  using Output =
      api::Output<Documented<OkStatus, S::Settings>, Documented<UnauthorizedStatus, ErrorBody>>;
};

// Sends a SettingsPatch but gets full Settings back. Its Output is the same type as that of
// GetSettings, so one handler can take either result.
struct UpdateSettings {
  ORVIXEL_API_OPERATION(UpdateSettings, "updateSettings", "PATCH", "/v1/settings")
  using Input = BodyInput<S::SettingsPatch>;
  using Output =
      api::Output<Documented<OkStatus, S::Settings>, Documented<UnauthorizedStatus, ErrorBody>>;
};

// Offers no query, so the request cannot ask for a portion of the list.
struct ListDevices {
  ORVIXEL_API_OPERATION(ListDevices, "listDevices", "GET", "/v1/devices")
  using Input = HeadersInput;
  using Output = api::Output<Documented<OkStatus, S::ListDevicesResponse>,
                             Documented<UnauthorizedStatus, ErrorBody>>;
};

// Reads forward from a position: the lastId of one answer becomes the after of the next request.
struct ListNotifications {
  ORVIXEL_API_OPERATION(ListNotifications, "listNotifications", "GET", "/v1/notifications")
  struct Query {
    Query() = default;
    // Implicit, so a bare optional serves as the query. 42 gives "after=42", and nullopt gives
    // empty text.
    Query(std::optional<std::int64_t> after) : after(after) {}
    std::optional<std::int64_t> after;
    using Self = Query;
    static constexpr auto fields() { return std::tuple{ORVIXEL_API_FIELD(after)}; }
    bool operator==(const Query&) const = default;
  };
  // The success body: the items after the position asked for, how many further items there
  // are, and the position to ask from next time.
  struct JsonPayload {
    std::vector<S::NotificationItem> items;
    // Counts items left out of this answer; above zero, another request is needed to get them.
    std::int64_t more = 0;
    std::int64_t lastId = 0;
    using Self = JsonPayload;
    static constexpr auto fields() {
      return std::tuple{ORVIXEL_API_FIELD(items), ORVIXEL_API_FIELD(more),
                        ORVIXEL_API_FIELD(lastId)};
    }
    bool operator==(const JsonPayload&) const = default;
  };
  using Input = QueryInput<Query>;
  using Output =
      api::Output<Documented<OkStatus, JsonPayload>, Documented<UnauthorizedStatus, ErrorBody>>;
};

// The id names the upload, not a comment; DeleteUploadComment is the one that takes both.
struct ListUploadComments {
  ORVIXEL_API_OPERATION(ListUploadComments, "listUploadComments", "GET", "/v1/uploads/{}/comments")
  using Input = PathInput<IdPath>;
  using Output =
      api::Output<Documented<OkStatus, S::UploadComments>,
                  Documented<UnauthorizedStatus, ErrorBody>, Documented<NotFoundStatus, ErrorBody>>;
};

// Here the IdPath holds a device id. The type is the same as for uploads, so the compiler will not
// catch an upload id passed by mistake.
struct RevokeDevice {
  ORVIXEL_API_OPERATION(RevokeDevice, "revokeDevice", "DELETE", "/v1/devices/{}")
  using Input = PathInput<IdPath>;
  using Output = api::Output<NoContent, Documented<UnauthorizedStatus, ErrorBody>,
                             Documented<NotFoundStatus, ErrorBody>>;
};

#undef ORVIXEL_API_OPERATION

}  // namespace Operations

// The operations in the order of the client's requirements: X(method name, operation type).
#define ORVIXEL_API_OPERATIONS(X)             \
  X(abortUpload, AbortUpload)                 \
  X(bulkDeleteUploads, BulkDeleteUploads)     \
  X(completeUpload, CompleteUpload)           \
  X(createConnectCode, CreateConnectCode)     \
  X(listUploads, ListUploads)                 \
  X(createUpload, CreateUpload)               \
  X(renameUpload, RenameUpload)               \
  X(deleteUpload, DeleteUpload)               \
  X(deleteUploadComment, DeleteUploadComment) \
  X(exchangeConnectCode, ExchangeConnectCode) \
  X(getMe, GetMe)                             \
  X(getMediaExport, GetMediaExport)           \
  X(requestMediaExport, RequestMediaExport)   \
  X(getPartUrls, GetPartUrls)                 \
  X(getSettings, GetSettings)                 \
  X(updateSettings, UpdateSettings)           \
  X(listDevices, ListDevices)                 \
  X(listNotifications, ListNotifications)     \
  X(listUploadComments, ListUploadComments)   \
  X(revokeDevice, RevokeDevice)

}  // namespace orvixel::api
