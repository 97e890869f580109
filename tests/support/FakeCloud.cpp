/*
 * An HTTP/1.1 server on localhost that plays the cloud API and its storage for tests. Each
 * connection gathers bytes until a whole request can be taken; the request is logged, then
 * answered by the first matching script or, failing that, by the built-in routes, which keep
 * uploads, quota, connect codes and notifications in memory. An upload goes from creation through
 * storage PUTs to completion or abort, and the later calls check the state that the earlier ones
 * left. Everything runs on the event loop, so a test has to keep the loop going to get answers.
 */
#include "tests/support/FakeCloud.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace orvixel::test {
namespace {

QByteArray reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 409:
      return "Conflict";
    case 413:
      return "Content Too Large";
    case 422:
      return "Unprocessable Content";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// The API's error shape: a JSON object whose "error" field holds the code.
FakeReply error(int status, const char* code) {
  return FakeReply::json(status, QJsonObject{{QStringLiteral("error"), QString::fromLatin1(code)}});
}

QString decodeSegment(const QByteArray& segment) {
  return QString::fromUtf8(QByteArray::fromPercentEncoding(segment));
}

}  // namespace

struct FakeCloud::Connection {
  QByteArray buffer;
  // True from taking a request until its answer is written, so that requests on one connection are
  // answered one at a time and in order.
  bool busy = false;
};

// ---- FakeReply ----

FakeReply FakeReply::json(int status, const QByteArray& body) {
  FakeReply reply;
  reply.status = status;
  reply.headers = {{"Content-Type", "application/json"}};
  reply.body = body;
  return reply;
}

FakeReply FakeReply::json(int status, const QJsonObject& body) {
  return json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

FakeReply FakeReply::empty(int status) {
  FakeReply reply;
  reply.status = status;
  return reply;
}

FakeReply FakeReply::dropConnection() {
  FakeReply reply;
  reply.drop = true;
  return reply;
}

FakeReply FakeReply::serverError(int status) {
  return json(status, QJsonObject{{QStringLiteral("error"), QStringLiteral("server_error")}});
}

FakeReply FakeReply::tooManyRequests(int retryAfterSeconds) {
  return error(429, "too_many_requests")
      .withHeader("Retry-After", QByteArray::number(retryAfterSeconds));
}

FakeReply FakeReply::unauthorized() {
  return error(401, "unauthorized");
}

// An HTML page under any status, for a client that expects JSON.
FakeReply FakeReply::wrongContentType(int status) {
  FakeReply reply;
  reply.status = status;
  reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
  reply.body = "<html><body>Gateway page</body></html>";
  return reply;
}

// The XML error that S3-style storage gives when the time in a signed request is too far from its
// own clock.
FakeReply FakeReply::clockSkew() {
  FakeReply reply;
  reply.status = 403;
  reply.headers = {{"Content-Type", "application/xml"}};
  reply.body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Error><Code>RequestTimeTooSkewed</Code>"
      "<Message>The difference between the request time and the current time is too "
      "large.</Message></Error>";
  return reply;
}

FakeReply FakeReply::quotaExceeded(qint64 usedBytes, qint64 limitBytes) {
  return json(413, QJsonObject{{QStringLiteral("error"), QStringLiteral("quota_exceeded")},
                               {QStringLiteral("usedBytes"), usedBytes},
                               {QStringLiteral("limitBytes"), limitBytes}});
}

FakeReply& FakeReply::withHeader(const QByteArray& name, const QByteArray& value) {
  headers.emplace_back(name, value);
  return *this;
}

// Only sets the wait; the server applies it with a timer, so other connections are served
// meanwhile.
FakeReply& FakeReply::delayed(int ms) {
  delayMs = ms;
  return *this;
}

// ---- server ----

FakeCloud::FakeCloud(QObject* parent) : QObject(parent), server_(new QTcpServer(this)) {
  me_ = QJsonObject{{QStringLiteral("id"), QStringLiteral("acct-1")},
                    {QStringLiteral("email"), QStringLiteral("ada@example.test")},
                    {QStringLiteral("name"), QStringLiteral("Ada Example")},
                    {QStringLiteral("plan"), QStringLiteral("free")},
                    {QStringLiteral("storageUsedBytes"), 0},
                    {QStringLiteral("storageLimitBytes"), limitBytes_},
                    {QStringLiteral("role"), QStringLiteral("user")}};
  connect(server_, &QTcpServer::newConnection, this, &FakeCloud::onNewConnection);
  // Port 0 lets the system choose a free port, so several servers can run side by side; port()
  // tells which one it was.
  server_->listen(QHostAddress::LocalHost, 0);
}

FakeCloud::~FakeCloud() = default;

quint16 FakeCloud::port() const {
  return server_->serverPort();
}

QUrl FakeCloud::apiURL() const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QUrl FakeCloud::url(const QString& pathAndQuery) const {
  return QUrl(apiURL().toString() + pathAndQuery);
}

void FakeCloud::onNewConnection() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    connections_.emplace(socket, std::make_unique<Connection>());
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    // The entry goes before the socket is deleted, so code that runs later must look the socket up
    // again instead of keeping a reference to its Connection.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      connections_.erase(socket);
      socket->deleteLater();
    });
  }
}

void FakeCloud::onReadable(QTcpSocket* socket) {
  auto it = connections_.find(socket);
  if (it == connections_.end()) return;
  Connection& connection = *it->second;
  connection.buffer += socket->readAll();
  // Bytes that come in while an answer is pending stay in the buffer; answer() returns to them
  // once it is done.
  if (connection.busy) return;
  std::optional<RecordedRequest> request = RecordedRequest::take(connection.buffer);
  if (!request) return;
  // Logged before any answer is chosen, so scripted, refused and dropped requests appear in the
  // log too.
  log_.push_back(*request);
  // A slot connected directly runs before the answer is chosen, so a script it adds can still
  // apply to this request.
  emit requestReceived();
  const FakeReply reply = handle(*request);
  // Set before answer(), which clears it again. The connection must not be touched after that
  // call, since dropping the socket can erase it at once.
  connection.busy = true;
  if (reply.delayMs > 0) {
    // With the socket as context, the timer does not fire if the socket has been deleted in the
    // meantime.
    QTimer::singleShot(reply.delayMs, socket, [this, socket, reply] { answer(socket, reply); });
  } else {
    answer(socket, reply);
  }
}

void FakeCloud::answer(QTcpSocket* socket, const FakeReply& reply) {
  if (reply.drop) {
    socket->abort();
    return;
  }
  QByteArray out =
      "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
  for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
  // A 204 carries no body on a kept connection; one scripted with a body closes the connection
  // after it, so the bytes cannot be read as the next answer.
  const bool closeAfter = reply.status == 204 && !reply.body.isEmpty();
  out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
  out += closeAfter ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
  out += reply.body;
  socket->write(out);
  // disconnectFromHost sends what is still to be written before it closes. The connection stays
  // busy, so nothing more is taken from it.
  if (closeAfter) {
    socket->disconnectFromHost();
    return;
  }
  auto it = connections_.find(socket);
  if (it == connections_.end()) return;
  it->second->busy = false;
  // A further request may already be complete in the buffer, and no new readyRead need come for
  // it. Going through the event loop avoids onReadable and answer calling each other ever deeper.
  if (!it->second->buffer.isEmpty())
    QTimer::singleShot(0, socket, [this, socket] { onReadable(socket); });
}

// Scripts are tried in the order they were added. A path ending in '*' matches by prefix, and a
// `times` of zero or less keeps the script until clearScripts().
void FakeCloud::script(const QByteArray& method, const QByteArray& path, FakeReply reply,
                       int times) {
  scripts_.push_back({method, path, std::move(reply), times});
}

void FakeCloud::clearScripts() {
  scripts_.clear();
}

std::vector<RecordedRequest> FakeCloud::requests() const {
  return log_;
}

// The path must match exactly here; a '*' has no special meaning as it does in scripts.
std::vector<RecordedRequest> FakeCloud::requests(const QByteArray& method,
                                                 const QByteArray& path) const {
  std::vector<RecordedRequest> out;
  for (const auto& r : log_)
    if (r.method == method && r.path == path) out.push_back(r);
  return out;
}

void FakeCloud::clearLog() {
  log_.clear();
}

void FakeCloud::setValidToken(const QString& token) {
  validToken_ = token;
}
void FakeCloud::setAccount(const QJsonObject& me) {
  me_ = me;
}
// Used for the check on new uploads; /v1/me answers from the account object, which setAccount
// replaces.
void FakeCloud::setQuota(qint64 usedBytes, qint64 limitBytes) {
  usedBytes_ = usedBytes;
  limitBytes_ = limitBytes;
}
void FakeCloud::setMultipart(qint64 thresholdBytes, qint64 partSize) {
  multipartThreshold_ = thresholdBytes;
  partSize_ = partSize;
}
// The code can be exchanged once, and only together with this verifier.
void FakeCloud::addConnectCode(const QString& code, const QString& verifier, const QString& token) {
  connectCodes_[code] = {verifier, token};
}
void FakeCloud::setEmailCredentials(const QString& email, const QString& password,
                                    const QString& token) {
  email_ = email;
  password_ = password;
  emailToken_ = token;
}

qint64 FakeCloud::addNotification(QJsonObject item) {
  if (!item.contains(QStringLiteral("id"))) item.insert(QStringLiteral("id"), nextNotificationId_);
  const qint64 id = item.value(QStringLiteral("id")).toInteger();
  // Keeps automatic ids above those given by hand: after an item with id 10 the next is 11, and a
  // later item with id 3 does not lower it.
  nextNotificationId_ = std::max(nextNotificationId_, id + 1);
  notifications_.append(item);
  return id;
}

void FakeCloud::setNotificationPageSize(int size) {
  pageSize_ = size;
}

// Returns a copy, so it shows the upload as it was at the time of the call.
std::optional<FakeCloud::Upload> FakeCloud::upload(const QString& id) const {
  const auto it = uploads_.find(id);
  if (it == uploads_.end()) return std::nullopt;
  return it->second;
}

std::vector<QString> FakeCloud::uploadIds() const {
  std::vector<QString> out;
  for (const auto& entry : uploads_) out.push_back(entry.first);
  return out;
}

// Parts that have not arrived are simply left out, so the result may be shorter than the announced
// size.
QByteArray FakeCloud::storedBytes(const QString& id) const {
  const auto it = uploads_.find(id);
  if (it == uploads_.end()) return {};
  if (!it->second.multipart) return it->second.singleBytes;
  QByteArray out;
  for (const auto& part : it->second.parts) out += part.second;
  return out;
}

// ---- answering ----

FakeReply FakeCloud::handle(const RecordedRequest& request) {
  if (auto reply = scripted(request)) return *reply;
  return route(request);
}

std::optional<FakeReply> FakeCloud::scripted(const RecordedRequest& request) {
  for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
    const bool prefix = it->path.endsWith('*');
    const bool pathMatches =
        prefix ? request.path.startsWith(it->path.chopped(1)) : request.path == it->path;
    if (it->method != request.method || !pathMatches) continue;
    // Copied before the script can be erased, which would invalidate the iterator and the reply
    // with it.
    FakeReply reply = it->reply;
    // With a count of 2 the first match leaves 1 and the second removes the script, so the third
    // request falls through to the next script or the route.
    if (it->remaining > 0 && --it->remaining == 0) scripts_.erase(it);
    return reply;
  }
  return std::nullopt;
}

bool FakeCloud::authorized(const RecordedRequest& request) const {
  return request.header("Authorization") == "Bearer " + validToken_.toUtf8();
}

FakeReply FakeCloud::route(const RecordedRequest& request) {
  const QList<QByteArray> segments = request.path.mid(1).split('/');
  const QByteArray& m = request.method;
  // Storage comes before the token check, so a PUT to an upload URL needs no Authorization header.
  if (segments.value(0) == "storage" && m == "PUT") return storagePut(segments, request);
  if (segments.value(0) != "v1") return error(404, "not_found");

  const QByteArray p = request.path;
  if (m == "POST" && p == "/v1/auth/sign-out") {
    ++signOuts_;
    return FakeReply::empty(204);
  }
  if (m == "POST" && p == "/v1/auth/sign-in/email") {
    const QJsonObject body = request.json();
    // Until setEmailCredentials has given an address, each sign-in is refused, even one with empty
    // fields.
    if (!email_.isEmpty() && body.value(QStringLiteral("email")).toString() == email_ &&
        body.value(QStringLiteral("password")).toString() == password_)
      return FakeReply::empty(200).withHeader("set-auth-token", emailToken_.toUtf8());
    FakeReply reply = FakeReply::empty(401);
    reply.headers = {{"Content-Type", "text/plain"}};
    reply.body = "Invalid e-mail or password";
    return reply;
  }
  if (m == "POST" && p == "/v1/connect/token") {
    const QJsonObject body = request.json();
    const auto it = connectCodes_.find(body.value(QStringLiteral("code")).toString());
    // A wrong verifier gives the same error as an unknown code and leaves the code in place for
    // another try.
    if (it == connectCodes_.end() ||
        it->second.first != body.value(QStringLiteral("verifier")).toString())
      return error(400, "invalid_code");
    // Taken out before the erase, which frees the entry it lies in.
    const QString token = it->second.second;
    connectCodes_.erase(it);
    return FakeReply::json(200, QJsonObject{{QStringLiteral("token"), token}});
  }
  // The routes above hand out or end a session and so work without a token; those below require
  // the valid one.
  if (!authorized(request)) return FakeReply::unauthorized();
  if (m == "GET" && p == "/v1/me") return FakeReply::json(200, me_);
  if (m == "GET" && p == "/v1/notifications") return notifications(request);
  if (m == "POST" && p == "/v1/uploads") return createUpload(request);
  // Four segments, as in /v1/uploads/up1/parts: version, "uploads", id and action.
  if (segments.size() == 4 && segments[1] == "uploads" && m == "POST") {
    const auto it = uploads_.find(decodeSegment(segments[2]));
    if (it == uploads_.end()) return error(404, "not_found");
    Upload& upload = it->second;
    if (segments[3] == "parts") return partUrls(upload, request);
    if (segments[3] == "complete") return complete(upload, request);
    if (segments[3] == "abort") {
      // An upload that is open or already aborted can be aborted, so repeating the call gives 204
      // again.
      if (upload.state == Upload::State::Completed) return error(409, "already_completed");
      upload.state = Upload::State::Aborted;
      return FakeReply::empty(204);
    }
  }
  return error(404, "not_found");
}

FakeReply FakeCloud::createUpload(const RecordedRequest& request) {
  const QJsonObject body = request.json();
  // A missing or non-numeric size becomes -1 and is refused below, whereas 0 is allowed.
  const qint64 size = body.value(QStringLiteral("sizeBytes")).toInteger(-1);
  if (!body.value(QStringLiteral("kind")).isString() ||
      !body.value(QStringLiteral("mimeType")).isString() || size < 0)
    return error(400, "invalid_request");
  // Only completed uploads count as used, so several open ones can each pass this check. Reaching
  // the limit exactly is allowed.
  if (usedBytes_ + size > limitBytes_) return FakeReply::quotaExceeded(usedBytes_, limitBytes_);
  Upload upload;
  const int n = nextUpload_++;
  upload.id = QStringLiteral("up%1").arg(n);
  upload.slug = QStringLiteral("s%1").arg(n);
  upload.request = body;
  upload.sizeBytes = size;
  QJsonObject answer{{QStringLiteral("id"), upload.id},
                     {QStringLiteral("slug"), upload.slug},
                     {QStringLiteral("expiresAt"), QStringLiteral("2030-01-01T00:00:00Z")}};
  // A size equal to the threshold still goes up in one piece.
  if (size > multipartThreshold_) {
    upload.multipart = true;
    upload.partSize = partSize_;
    // Rounds up: 10 bytes in parts of 4 give (10 + 3) / 4 = 3 parts, the last one short. An empty
    // upload still gets one.
    upload.partCount = std::max<qint64>(1, (size + partSize_ - 1) / partSize_);
    answer.insert(QStringLiteral("multipart"),
                  QJsonObject{{QStringLiteral("uploadId"), QStringLiteral("mp-") + upload.id},
                              {QStringLiteral("partSize"), upload.partSize},
                              {QStringLiteral("partCount"), upload.partCount}});
  } else {
    answer.insert(QStringLiteral("uploadUrl"),
                  url(QStringLiteral("/storage/") + upload.id).toString());
  }
  uploads_.emplace(upload.id, upload);
  return FakeReply::json(201, answer);
}

FakeReply FakeCloud::partUrls(Upload& upload, const RecordedRequest& request) {
  if (!upload.multipart || upload.state != Upload::State::Open) return error(409, "not_open");
  const QJsonValue numbers = request.json().value(QStringLiteral("partNumbers"));
  if (!numbers.isArray()) return error(400, "invalid_request");
  QJsonObject urls;
  for (const QJsonValue& number : numbers.toArray()) {
    const qint64 n = number.toInteger(0);
    // Numbers outside 1 to partCount are left out of the answer without an error, as are values
    // that are no number, which read as 0.
    if (n < 1 || n > upload.partCount) continue;
    urls.insert(QString::number(n),
                url(QStringLiteral("/storage/%1/%2").arg(upload.id).arg(n)).toString());
  }
  return FakeReply::json(
      200, QJsonObject{{QStringLiteral("urls"), urls},
                       {QStringLiteral("expiresAt"), QStringLiteral("2030-01-01T00:00:00Z")}});
}

// Checks that the client has seen each part stored: the numbers must rise strictly, and the list
// must equal the stored ETags, number by number.
FakeReply FakeCloud::complete(Upload& upload, const RecordedRequest& request) {
  if (upload.state != Upload::State::Open) return error(409, "not_open");
  if (upload.multipart) {
    const QJsonArray parts = request.json().value(QStringLiteral("parts")).toArray();
    qint64 previous = 0;
    std::map<qint64, QByteArray> listed;
    for (const QJsonValue& part : parts) {
      const qint64 n = part.toObject().value(QStringLiteral("partNumber")).toInteger(0);
      // As previous starts at 0, this refuses a missing or zero number as well as a repeated or
      // falling one: 1, 2, 2 gives 422.
      if (n <= previous) return error(422, "parts_out_of_order");
      previous = n;
      listed[n] = part.toObject().value(QStringLiteral("etag")).toString().toUtf8();
    }
    // Rising but incomplete lists end here: 1 and 3 of three parts is a count of 2, so 409. So
    // does a part whose ETag differs from the stored one.
    if (static_cast<qint64>(listed.size()) != upload.partCount || listed != upload.etags)
      return error(409, "parts_mismatch");
  } else if (!upload.singleReceived) {
    return error(409, "incomplete");
  }
  upload.state = Upload::State::Completed;
  // The announced size is charged, and only now, so aborted uploads never use up quota.
  usedBytes_ += upload.sizeBytes;
  return FakeReply::json(200, QJsonObject{{QStringLiteral("url"),
                                           url(QStringLiteral("/s/") + upload.slug).toString()}});
}

FakeReply FakeCloud::storagePut(const QList<QByteArray>& segments, const RecordedRequest& request) {
  const auto it = uploads_.find(decodeSegment(segments.value(1)));
  // PUTs are refused once the upload is completed or aborted.
  if (it == uploads_.end() || it->second.state != Upload::State::Open) return FakeReply::empty(404);
  Upload& upload = it->second;
  // The quotes are part of the ETag, and complete() compares the whole text, so a client must send
  // it back as received.
  const QByteArray etag =
      '"' + QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toHex() + '"';
  // The number of path segments must fit the kind of upload: two for a single body, three with a
  // part number.
  if (segments.size() == 2 && !upload.multipart) {
    upload.singleBytes = request.body;
    upload.singleReceived = true;
  } else if (segments.size() == 3 && upload.multipart) {
    const qint64 n = segments[2].toLongLong();
    if (n < 1 || n > upload.partCount) return FakeReply::empty(404);
    // Sending a part again replaces both its bytes and its ETag, so the older ETag no longer
    // completes the upload.
    upload.parts[n] = request.body;
    upload.etags[n] = etag;
  } else {
    return FakeReply::empty(404);
  }
  return FakeReply::empty(200).withHeader("ETag", etag);
}

// Pages by id: with ids 1 to 5, a page size of 2 and after=1, the items are 2 and 3, "more" is 2
// and lastId is 3, which the client passes as the next `after`.
FakeReply FakeCloud::notifications(const RecordedRequest& request) {
  const QUrlQuery query(QString::fromUtf8(request.query));
  const qint64 after = query.hasQueryItem(QStringLiteral("after"))
                           ? query.queryItemValue(QStringLiteral("after")).toLongLong()
                           : 0;
  QJsonArray items;
  qint64 remaining = 0;
  // With nothing new the client gets its own position back, so it does not start again from the
  // beginning.
  qint64 lastId = after;
  // Items are taken in the order they were added, so paging by lastId relies on their ids rising
  // in that order.
  for (const QJsonValue& item : notifications_) {
    const qint64 id = item.toObject().value(QStringLiteral("id")).toInteger();
    if (id <= after) continue;
    if (items.size() < pageSize_) {
      items.append(item);
      lastId = id;
    } else {
      ++remaining;
    }
  }
  return FakeReply::json(200, QJsonObject{{QStringLiteral("items"), items},
                                          {QStringLiteral("more"), remaining},
                                          {QStringLiteral("lastId"), lastId}});
}

}  // namespace orvixel::test
