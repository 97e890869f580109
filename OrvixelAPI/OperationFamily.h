#pragma once

// The building blocks every operation is made of: accept entries and headers, bodies, the
// documented alternatives by status, the undocumented answer and the Output that holds one of
// them.

#include "OrvixelAPI/ClientError.h"
#include "OrvixelAPI/Coding.h"
#include "OrvixelAPI/HttpTypes.h"

#include <any>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace orvixel::api {

// A response content type an operation can ask for: JSON, or any other text kept as given.
class AcceptableContentType {
 public:
  static AcceptableContentType json() { return AcceptableContentType(); }
  static AcceptableContentType other(QString text) {
    return AcceptableContentType(std::move(text));
  }
  // "application/json" in any letter case is json; anything else is other, case kept.
  static AcceptableContentType fromRawValue(const QString& text);
  static std::vector<AcceptableContentType> allCases() { return {json()}; }

  QString rawValue() const { return isJson() ? QStringLiteral("application/json") : text_; }
  bool isJson() const { return !isOther_; }
  bool operator==(const AcceptableContentType& o) const { return rawValue() == o.rawValue(); }

 private:
  AcceptableContentType() = default;
  explicit AcceptableContentType(QString text) : text_(std::move(text)), isOther_(true) {}
  QString text_;
  bool isOther_ = false;
};

inline void hashInto(Hasher& h, const AcceptableContentType& t) {
  hashInto(h, t.rawValue());
}

// One entry of the Accept header; the quality is in thousandths (1000 means 1).
struct AcceptEntry {
  AcceptableContentType contentType = AcceptableContentType::json();
  int quality = 1000;

  QByteArray written() const;
  bool operator==(const AcceptEntry& o) const { return written() == o.written(); }
};

inline void hashInto(Hasher& h, const AcceptEntry& e) {
  hashInto(h, e.written());
}

std::vector<AcceptEntry> defaultAcceptList();
QByteArray acceptHeaderValue(const std::vector<AcceptEntry>& accept);

// The types a call takes (headers, bodies, paths, queries, inputs) have constructors, so none is
// an aggregate: GCC 12 destroys an aggregate temporary of an awaited expression twice, and
// `co_await client.getMe()` or `co_await client.createUpload({}, json(r))` make such temporaries.
struct Headers {
  Headers() = default;
  Headers(std::vector<AcceptEntry> accept) : accept(std::move(accept)) {}
  std::vector<AcceptEntry> accept = defaultAcceptList();
  using Self = Headers;
  static constexpr auto fields() { return std::tuple{ORVIXEL_API_FIELD(accept)}; }
  bool operator==(const Headers&) const = default;
};

// A request or response body; `json` is its only alternative.
template <class T>
struct JsonBody {
  JsonBody() = default;
  JsonBody(T value) : value(std::move(value)) {}
  T value;
  const T& json() const { return value; }
  T& json() { return value; }
  bool operator==(const JsonBody&) const = default;
};

template <class T>
JsonBody<T> json(T value) {
  return JsonBody<T>{std::move(value)};
}

template <class T>
void hashInto(Hasher& h, const JsonBody<T>& b) {
  hashInto(h, 0);
  hashInto(h, b.value);
}

// The statuses an operation can document, with their alternative names.
#define ORVIXEL_API_STATUS(Tag, code_, name_)       \
  struct Tag {                                      \
    static constexpr int code = code_;              \
    static constexpr std::string_view name = name_; \
  };
ORVIXEL_API_STATUS(OkStatus, 200, "ok")
ORVIXEL_API_STATUS(CreatedStatus, 201, "created")
ORVIXEL_API_STATUS(AcceptedStatus, 202, "accepted")
ORVIXEL_API_STATUS(NoContentStatus, 204, "noContent")
ORVIXEL_API_STATUS(BadRequestStatus, 400, "badRequest")
ORVIXEL_API_STATUS(UnauthorizedStatus, 401, "unauthorized")
ORVIXEL_API_STATUS(NotFoundStatus, 404, "notFound")
ORVIXEL_API_STATUS(ConflictStatus, 409, "conflict")
ORVIXEL_API_STATUS(ContentTooLargeStatus, 413, "contentTooLarge")
ORVIXEL_API_STATUS(UnprocessableContentStatus, 422, "unprocessableContent")
ORVIXEL_API_STATUS(TooManyRequestsStatus, 429, "tooManyRequests")
#undef ORVIXEL_API_STATUS

// A documented alternative whose answer carries a JSON body of type T.
template <class S, class T>
struct Documented {
  using Status = S;
  using Payload = T;
  JsonBody<T> body;
  bool operator==(const Documented&) const = default;
};

template <class S, class T>
void hashInto(Hasher& h, const Documented<S, T>& d) {
  hashInto(h, d.body);
}

// The 204 alternative: no body; all values are equal.
struct NoContent {
  using Status = NoContentStatus;
  using Payload = void;
  bool operator==(const NoContent&) const = default;
};
inline void hashInto(Hasher& h, const NoContent&) {
  hashInto(h, 0);
}

// What an undocumented answer carries: its header fields and its body, which is not read.
// Two payloads are equal when their fields are equal and they hold the same body object.
struct UndocumentedPayload {
  HeaderFields headerFields;
  HttpBody body;
  bool operator==(const UndocumentedPayload& o) const {
    return headerFields == o.headerFields && body == o.body;
  }
};

struct Undocumented {
  std::int64_t statusCode = 0;
  UndocumentedPayload payload;
  bool operator==(const Undocumented&) const = default;
};

inline void hashInto(Hasher& h, const Undocumented& u) {
  hashInto(h, u.statusCode);
  hashInto(h, u.payload.headerFields);
  h.combine(std::hash<const void*>{}(u.payload.body.get()));
}

template <class S, class... Alts>
struct AltFinder {
  using type = void;
};
template <class S, class First, class... Rest>
struct AltFinder<S, First, Rest...> {
  using type = std::conditional_t<std::is_same_v<typename First::Status, S>, First,
                                  typename AltFinder<S, Rest...>::type>;
};

// The outcome of an operation: one of its documented alternatives, in declaration order, then
// `undocumented`. Each documented alternative has a named accessor that fails with
// UnexpectedResponseError when the outcome is another one.
template <class... Alts>
class Output {
 public:
  using Value = std::variant<Alts..., Undocumented>;

  template <class S>
  static constexpr bool documents = (std::is_same_v<typename Alts::Status, S> || ...);
  template <class S>
  using AltFor = typename AltFinder<S, Alts...>::type;

  using Ok = AltFor<OkStatus>;
  using Created = AltFor<CreatedStatus>;
  using Accepted = AltFor<AcceptedStatus>;
  using NoContent = AltFor<NoContentStatus>;
  using BadRequest = AltFor<BadRequestStatus>;
  using Unauthorized = AltFor<UnauthorizedStatus>;
  using NotFound = AltFor<NotFoundStatus>;
  using Conflict = AltFor<ConflictStatus>;
  using ContentTooLarge = AltFor<ContentTooLargeStatus>;
  using UnprocessableContent = AltFor<UnprocessableContentStatus>;
  using TooManyRequests = AltFor<TooManyRequestsStatus>;

  // An empty outcome (undocumented, status 0), for containers and waiting helpers.
  Output() : value_(Undocumented{}) {}
  template <class A>
  requires(std::is_same_v<A, Alts> || ... || std::is_same_v<A, Undocumented>) Output(A alternative)
      : value_(std::move(alternative)) {}

  const Value& value() const { return value_; }
  template <class A>
  bool is() const {
    return std::holds_alternative<A>(value_);
  }
  template <class A>
  const A* getIf() const {
    return std::get_if<A>(&value_);
  }
  const Undocumented* undocumented() const { return std::get_if<Undocumented>(&value_); }
  // The name of the alternative held ("ok", "unauthorized", …, "undocumented").
  QString alternativeName() const;

  const auto& ok() const requires documents<OkStatus> { return expect<OkStatus>(); }
  const auto& created() const requires documents<CreatedStatus> { return expect<CreatedStatus>(); }
  const auto& accepted() const requires documents<AcceptedStatus> {
    return expect<AcceptedStatus>();
  }
  const auto& noContent() const requires documents<NoContentStatus> {
    return expect<NoContentStatus>();
  }
  const auto& badRequest() const requires documents<BadRequestStatus> {
    return expect<BadRequestStatus>();
  }
  const auto& unauthorized() const requires documents<UnauthorizedStatus> {
    return expect<UnauthorizedStatus>();
  }
  const auto& notFound() const requires documents<NotFoundStatus> {
    return expect<NotFoundStatus>();
  }
  const auto& conflict() const requires documents<ConflictStatus> {
    return expect<ConflictStatus>();
  }
  const auto& contentTooLarge() const requires documents<ContentTooLargeStatus> {
    return expect<ContentTooLargeStatus>();
  }
  const auto& unprocessableContent() const requires documents<UnprocessableContentStatus> {
    return expect<UnprocessableContentStatus>();
  }
  const auto& tooManyRequests() const requires documents<TooManyRequestsStatus> {
    return expect<TooManyRequestsStatus>();
  }

  bool operator==(const Output&) const = default;

  // Reads an answer: a documented status selects its alternative (a body-less one at once, a
  // JSON one after judging the content type and decoding the body); any other status is
  // `undocumented` with the body unread.
  static Output read(const HttpResponse& response, const HttpBody& body);

 private:
  template <class S>
  const AltFor<S>& expect() const {
    if (const auto* a = std::get_if<AltFor<S>>(&value_)) return *a;
    throw UnexpectedResponseError(QString::fromUtf8(S::name.data(), S::name.size()),
                                  alternativeName(), std::any(*this));
  }

  Value value_;
};

template <class... Alts>
void hashInto(Hasher& h, const Output<Alts...>& o) {
  hashInto(h, o.value());
}

// Raised while reading an answer; the client turns them into ClientError of the right class.
struct ContentTypeMismatch {
  QString received;
};
struct BodyMissing {};

// Whether a documented answer's Content-Type counts as JSON (absent, a wildcard, or
// application/json in any letter case with any parameters). Throws ContentTypeMismatch.
void checkJsonContentType(const HeaderFields& headers);

template <class A>
std::optional<A> readAlternative(const HttpResponse& response, const HttpBody& body) {
  if (response.status != A::Status::code) return std::nullopt;
  if constexpr (std::is_void_v<typename A::Payload>) {
    return A{};
  } else {
    checkJsonContentType(response.headers);
    if (!body) throw BodyMissing{};
    return A{JsonBody<typename A::Payload>{decodeBody<typename A::Payload>(*body)}};
  }
}

template <class... Alts>
Output<Alts...> Output<Alts...>::read(const HttpResponse& response, const HttpBody& body) {
  std::optional<Output> out;
  ((out || (out = [&]() -> std::optional<Output> {
      if (auto a = readAlternative<Alts>(response, body)) return Output(std::move(*a));
      return std::nullopt;
    }())),
   ...);
  if (out) return std::move(*out);
  return Output(Undocumented{response.status, UndocumentedPayload{response.headers, body}});
}

template <class... Alts>
QString Output<Alts...>::alternativeName() const {
  return std::visit(
      [](const auto& a) -> QString {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, Undocumented>) {
          return QStringLiteral("undocumented");
        } else {
          return QString::fromUtf8(A::Status::name.data(), A::Status::name.size());
        }
      },
      value_);
}

// Path parameters rendered into a template: each "{}" in turn takes the next parameter,
// escaped byte by byte (ASCII letters, digits and "-._~" kept, everything else %XX with
// upper-case hex). A parameter that is empty, "." or ".." is refused (a ClientError of class
// encoding), since a path layer would drop or resolve the segment and reach another resource.
QByteArray renderPath(std::string_view templ, const std::vector<QString>& parameters);
QByteArray escapeComponent(const QString& text);

// Query items in declared order as name=value joined by "&"; absent members write nothing.
class QueryWriter {
 public:
  void add(std::string_view name, const std::optional<QString>& value);
  void add(std::string_view name, const std::optional<std::int64_t>& value);
  void add(std::string_view name, const std::optional<bool>& value);
  template <ApiEnum E>
  void add(std::string_view name, const std::optional<E>& value) {
    if (value) add(name, std::optional<QString>(rawValue(*value)));
  }
  QByteArray text() const { return text_; }

 private:
  QByteArray text_;
};

// A path record's members in declaration order, which is the order of its template's "{}".
template <Record P>
std::vector<QString> pathParameters(const P& path) {
  return std::apply([&](const auto&... f) { return std::vector<QString>{path.*(f.member)...}; },
                    P::fields());
}

// A query record's text: every member an item named by its key, in declaration order.
template <Record Q>
QByteArray queryText(const Q& query) {
  QueryWriter writer;
  std::apply([&](const auto&... f) { (writer.add(f.key, query.*(f.member)), ...); }, Q::fields());
  return writer.text();
}

}  // namespace orvixel::api

template <class... Alts>
struct std::hash<orvixel::api::Output<Alts...>> {
  std::size_t operator()(const orvixel::api::Output<Alts...>& o) const {
    return orvixel::api::hashOf(o);
  }
};
