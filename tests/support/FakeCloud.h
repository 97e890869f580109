#pragma once

// A stand-in for the cloud service in tests: a small HTTP/1.1 server on 127.0.0.1 (a free port)
// that speaks the API's routes from an in-memory model, stores uploaded bytes, answers storage
// PUTs with ETags, logs every request, and can be scripted to answer anything (faults
// included) in place of the model.
//
//   FakeCloud cloud;                          // listening at once
//   cloud.setValidToken("abc");               // "Authorization: Bearer abc" is signed in
//   auto client = orvixel::api::makeClient(cloud.apiURL());
//   cloud.script("POST", "/v1/uploads", FakeReply::quotaExceeded(700, 800));
//   ... run the code under test ...
//   cloud.requests("POST", "/v1/uploads").front().json()["kind"]
//
// Model routes (every /v1 route except sign-in and the code exchange needs the valid token,
// else 401 {"error":"unauthorized"}):
//   GET  /v1/me                         200 the account (setAccount)
//   POST /v1/uploads                    201 {id, slug, uploadUrl | multipart, expiresAt};
//                                       413 quota_exceeded when the size passes the quota
//   POST /v1/uploads/{id}/parts         200 {urls: {n: storage URL}, expiresAt}; 404 unknown,
//                                       409 not a multipart upload or no longer open
//   PUT  /storage/{id}, /storage/{id}/{n}   keeps the bytes, 200 with ETag "\"<md5 hex>\"";
//                                       404 for an unknown, aborted or finished upload
//   POST /v1/uploads/{id}/complete      200 {url}; multipart bodies must list every part once,
//                                       in ascending order (else 422 parts_out_of_order) with
//                                       the stored ETags (else 409); 404 unknown, 409 not open
//   POST /v1/uploads/{id}/abort         204; 404 unknown, 409 finished
//   GET  /v1/notifications[?after=N]    200 {items after N (at most the page size), more, lastId}
//   POST /v1/connect/token              200 {token} for a registered code and verifier, else 400
//   POST /v1/auth/sign-in/email         200 with "set-auth-token" for the set credentials, else 401
//   POST /v1/auth/sign-out              204
//   anything else                       404 {"error":"not_found"}
//
// Paths in the log and in scripts are as received on the wire (still percent-escaped).

#include "tests/support/RecordedRequest.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace orvixel::test {

// One scripted answer.
struct FakeReply {
  int status = 200;
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
  int delayMs = 0;    // wait before answering
  bool drop = false;  // close the connection without answering (Qt resends an idempotent
                      // request once after that, so script a drop for more than one request
                      // to make a call fail)

  static FakeReply json(int status, const QByteArray& body);
  static FakeReply json(int status, const QJsonObject& body);
  static FakeReply empty(int status);
  static FakeReply dropConnection();
  static FakeReply serverError(int status = 500);
  static FakeReply tooManyRequests(int retryAfterSeconds = 1);
  static FakeReply unauthorized();
  // An HTML page with "Content-Type: text/html".
  static FakeReply wrongContentType(int status = 200);
  // The storage's answer to a request signed with a skewed clock: 403 with an XML body
  // naming RequestTimeTooSkewed.
  static FakeReply clockSkew();
  static FakeReply quotaExceeded(qint64 usedBytes, qint64 limitBytes);

  FakeReply& withHeader(const QByteArray& name, const QByteArray& value);
  FakeReply& delayed(int ms);
};

class FakeCloud : public QObject {
  Q_OBJECT

 public:
  struct Upload {
    enum class State { Open, Completed, Aborted };
    QString id;
    QString slug;
    QJsonObject request;  // the create request's body
    qint64 sizeBytes = 0;
    bool multipart = false;
    qint64 partSize = 0;
    qint64 partCount = 0;
    QByteArray singleBytes;
    bool singleReceived = false;
    std::map<qint64, QByteArray> parts;  // part number → bytes
    std::map<qint64, QByteArray> etags;  // part number → ETag as sent
    State state = State::Open;
  };

  explicit FakeCloud(QObject* parent = nullptr);
  ~FakeCloud() override;

  quint16 port() const;
  QUrl apiURL() const;  // http://127.0.0.1:<port>
  QUrl url(const QString& pathAndQuery) const;

  // The next `times` requests (every one, for times < 0) with this method and path get `reply`
  // instead of the model's answer. A path ending in "*" matches every path with that prefix.
  // Scripts are consulted in the order they were added.
  void script(const QByteArray& method, const QByteArray& path, FakeReply reply, int times = 1);
  void clearScripts();

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests(const QByteArray& method, const QByteArray& path) const;
  void clearLog();

  // ---- the model ----
  void setValidToken(const QString& token);  // default "test-token"
  QString validToken() const { return validToken_; }
  void setAccount(const QJsonObject& me);  // default: a plain user account
  void setQuota(qint64 usedBytes, qint64 limitBytes);
  qint64 usedBytes() const { return usedBytes_; }
  // Creates above `thresholdBytes` are multipart with parts of `partSize` bytes.
  void setMultipart(qint64 thresholdBytes, qint64 partSize);
  void addConnectCode(const QString& code, const QString& verifier, const QString& token);
  void setEmailCredentials(const QString& email, const QString& password, const QString& token);
  // Adds a feed item (its "id" is assigned when missing) and returns its id.
  qint64 addNotification(QJsonObject item);
  void setNotificationPageSize(int size);

  std::optional<Upload> upload(const QString& id) const;
  std::vector<QString> uploadIds() const;
  // The bytes of an upload as stored: the single PUT, or the parts in order.
  QByteArray storedBytes(const QString& id) const;
  int signOutCount() const { return signOuts_; }

 signals:
  void requestReceived();

 private:
  struct Connection;
  struct Script {
    QByteArray method;
    QByteArray path;
    FakeReply reply;
    int remaining;
  };

  void onNewConnection();
  void onReadable(QTcpSocket* socket);
  void answer(QTcpSocket* socket, const FakeReply& reply);
  FakeReply handle(const RecordedRequest& request);
  std::optional<FakeReply> scripted(const RecordedRequest& request);
  FakeReply route(const RecordedRequest& request);
  FakeReply createUpload(const RecordedRequest& request);
  FakeReply partUrls(Upload& upload, const RecordedRequest& request);
  FakeReply complete(Upload& upload, const RecordedRequest& request);
  FakeReply storagePut(const QList<QByteArray>& segments, const RecordedRequest& request);
  FakeReply notifications(const RecordedRequest& request);
  bool authorized(const RecordedRequest& request) const;

  QTcpServer* server_;
  std::map<QTcpSocket*, std::unique_ptr<Connection>> connections_;
  std::vector<RecordedRequest> log_;
  std::vector<Script> scripts_;

  QString validToken_ = QStringLiteral("test-token");
  QJsonObject me_;
  qint64 usedBytes_ = 0;
  qint64 limitBytes_ = 10LL * 1024 * 1024 * 1024;
  qint64 multipartThreshold_ = 5 * 1024 * 1024;
  qint64 partSize_ = 5 * 1024 * 1024;
  std::map<QString, std::pair<QString, QString>> connectCodes_;  // code → (verifier, token)
  QString email_, password_, emailToken_;
  QJsonArray notifications_;
  qint64 nextNotificationId_ = 1;
  int pageSize_ = 20;
  std::map<QString, Upload> uploads_;
  int nextUpload_ = 1;
  int signOuts_ = 0;
};

}  // namespace orvixel::test
