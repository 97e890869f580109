/*
 * Signs the user in through the browser. start() listens on a free local port and opens the
 * connect page with a random state, a hashed verifier and the return address. The browser's
 * request then goes from accept() through handleRequest() to handleCallback(), which ends the
 * pending sign-in before exchange() trades the code for a token. The state ties the callback to
 * this sign-in, and the verifier itself is sent only in the exchange. Completions run only after
 * the token is saved; on cancel, expiry or failure they are dropped uncalled.
 */
#include "Orvixel/cloud/BrowserSignIn.h"

#include "OrvixelAPI/Account.h"
#include "OrvixelAPI/TokenStore.h"
#include "platform/core/Error.h"
#include "platform/log/Loggers.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace orvixel {

namespace S = api::Components::Schemas;

namespace {

// The result needs no escaping in a URL; 32 bytes become 43 characters, as the closing '=' is left
// out.
QString base64url(const QByteArray& bytes) {
  return QString::fromLatin1(
      bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Compares without stopping at the first difference, so the time taken tells nothing.
bool sameSecret(const QString& a, const QString& b) {
  // The length is not hidden: every state from randomToken() has 43 characters.
  const QByteArray x = a.toUtf8(), y = b.toUtf8();
  if (x.size() != y.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < x.size(); ++i) diff |= static_cast<unsigned char>(x[i] ^ y[i]);
  return diff == 0;
}

std::optional<QString> valueOf(const QUrlQuery& query, const QString& name) {
  // The first item with the name decides, even when it is repeated; a null value counts as absent,
  // an empty one does not.
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
    if (key == name) return value.isNull() ? std::nullopt : std::optional<QString>(value);
  return std::nullopt;
}

}  // namespace

BrowserSignIn::BrowserSignIn(Hooks hooks, QObject* parent)
    : QObject(parent),
      hooks_(std::move(hooks)),
      completions_(std::make_shared<std::vector<std::function<void()>>>()) {}

BrowserSignIn::~BrowserSignIn() = default;

QString BrowserSignIn::randomToken() {
  QByteArray bytes(32, '\0');
  // Draws on the operating system's generator, as a seeded one could be predicted from its earlier
  // output.
  QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
  return base64url(bytes);
}

QString BrowserSignIn::pkceChallenge(const QString& verifier) {
  // PKCE's S256 form: the hash covers the verifier's text, not the 32 bytes behind it, so the
  // service can repeat it from the string sent in the exchange.
  return base64url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

std::optional<QString> BrowserSignIn::deviceID() {
  // Worked out once per process, so a failed read is remembered as well. Only the prefixed hash
  // goes into the connect URL, not the machine ID itself.
  static const std::optional<QString> id = []() -> std::optional<QString> {
    QFile file(QStringLiteral("/etc/machine-id"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray machine = file.readAll().trimmed();
    if (machine.isEmpty()) return std::nullopt;
    return base64url(
        QCryptographicHash::hash("orvixel-device:" + machine, QCryptographicHash::Sha256));
  }();
  return id;
}

QString BrowserSignIn::signInPage(const QString& title, const QString& message) {
  // The texts go in without HTML escaping, so they must be plain fixed strings, as in every call
  // here.
  return QStringLiteral(
             "<!doctype html><meta charset=\"utf-8\"><meta name=\"viewport\" "
             "content=\"width=device-width\"><title>%1 \u00b7 Orvixel</title>\n"
             "<body style=\"margin:0;min-height:100vh;display:grid;place-items:center;font:15px "
             "sans-serif;background:#f4f4f5;color:#27272a\">\n"
             "<div style=\"text-align:center\"><h1 style=\"font-size:22px;margin:0 0 8px\">%1</h1>"
             "<p style=\"margin:0;color:#71717a\">%2</p></div>")
      .arg(title, message);
}

QByteArray BrowserSignIn::httpResponse(const QString& status, const QString& body) {
  // Content-Length counts bytes, so the text is encoded first: the dot in the page title is one
  // character but two bytes.
  const QByteArray bytes = body.toUtf8();
  return "HTTP/1.1 " + status.toLatin1() +
         "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         QByteArray::number(bytes.size()) +
         "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + bytes;
}

quint16 BrowserSignIn::port() const {
  return pending_ ? pending_->listener->serverPort() : 0;
}

void BrowserSignIn::cancelPending() {
  // An exchange already running is not affected: handleCallback() gave it its own completion list.
  pending_.reset();
  completions_->clear();
}

void BrowserSignIn::start(std::function<void()> completion) {
  pending_.reset();  // a sign-in in progress is replaced; its completions wait for this one
  if (completion) completions_->push_back(std::move(completion));
  auto pending = std::make_unique<Pending>();
  pending->state = randomToken();
  pending->verifier = randomToken();
  pending->listener = std::make_unique<QTcpServer>();
  // Port 0 lets the system pick a free port, so listening must come before the redirect address is
  // built.
  if (!pending->listener->listen(QHostAddress::LocalHost, 0)) {
    // This also drops completions carried over from a replaced sign-in, since nothing is pending
    // any more.
    completions_->clear();
    if (hooks_.toast)
      hooks_.toast(QStringLiteral("Sign-in didn't start"), QStringLiteral("Try again."));
    return;
  }
  connect(pending->listener.get(), &QTcpServer::newConnection, this, &BrowserSignIn::accept);
  pending->expiry = std::make_unique<QTimer>();
  pending->expiry->setSingleShot(true);
  QTcpServer* listener = pending->listener.get();
  connect(pending->expiry.get(), &QTimer::timeout, this, [this, listener] {
    if (pending_ && pending_->listener.get() == listener) cancelPending();
  });
  pending->expiry->start(expirySeconds * 1000);

  QUrl connectURL = hooks_.cloudURL ? hooks_.cloudURL() : QUrl();
  connectURL.setPath(connectURL.path() + QStringLiteral("/connect"));
  QString device = QSysInfo::machineHostName().left(80);
  if (device.isEmpty()) device = QStringLiteral("computer");
  std::vector<std::pair<const char*, QString>> items = {
      {"state", pending->state},
      {"challenge", pkceChallenge(pending->verifier)},
      {"device", device},
      {"redirect", QStringLiteral("http://127.0.0.1:%1/callback").arg(listener->serverPort())}};
  if (const auto id = deviceID()) items.emplace_back("deviceId", *id);
  QByteArray query;
  for (const auto& [name, value] : items) {
    if (!query.isEmpty()) query += '&';
    // Encoding each value keeps '&', '=' and '+' in a host name from being taken for syntax: "lab
    // & desk" becomes "lab%20%26%20desk". StrictMode below then takes the text as already encoded.
    query += QByteArray(name) + '=' + QUrl::toPercentEncoding(value, ":/");
  }
  connectURL.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
  // Set before the browser opens, so that even an immediate callback finds the sign-in pending.
  pending_ = std::move(pending);
  if (hooks_.openURL) hooks_.openURL(connectURL);
}

void BrowserSignIn::accept() {
  if (!pending_) return;
  while (QTcpSocket* socket = pending_->listener->nextPendingConnection()) {
    // The listener serves one short request per connection: a few at once, none left idle.
    if (openConnections_ >= maxConnections) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // Balanced by the disconnected handler below; refused sockets are not counted.
    ++openConnections_;
    // A socket starts as the listener's child and would be deleted with it; detached, it can still
    // send its answer after handleCallback() retires the listener.
    socket->setParent(nullptr);
    // The socket may now outlive this object, hence the guarded pointer in its handlers.
    QPointer<BrowserSignIn> self(this);
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, socket, &QTcpSocket::abort);
    // Started once and not restarted by traffic, so it limits the connection's whole life to 10 s.
    // abort() emits disconnected, which does the clean-up.
    idle->start(idleMs);
    connect(socket, &QTcpSocket::disconnected, socket, [self, socket] {
      if (self) --self->openConnections_;
      socket->deleteLater();
    });
    connect(socket, &QTcpSocket::readyRead, socket, [self, socket] {
      // The first chunk stands for the whole request.
      disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
      const QByteArray bytes = socket->read(16384);
      const auto [page, status] = self ? self->handleRequest(bytes)
                                       : std::pair<QByteArray, QString>{QByteArray(), QString()};
      socket->write(httpResponse(status.isEmpty() ? QStringLiteral("404 Not Found") : status,
                                 QString::fromUtf8(page)));
      // Sends what is still buffered before closing; the disconnected handler then frees the
      // socket.
      socket->disconnectFromHost();
    });
  }
}

std::pair<QByteArray, QString> BrowserSignIn::handleRequest(const QByteArray& bytes) {
  const QString text = QString::fromUtf8(bytes);
  // Invalid UTF-8 decodes to replacement characters, so encoding it back gives other bytes; such a
  // request gets a 404, as an empty one does.
  const bool valid = !bytes.isEmpty() && text.toUtf8() == bytes;
  const QStringList lines =
      valid ? text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts) : QStringList();
  const QStringList parts =
      lines.isEmpty() ? QStringList() : lines.front().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (parts.size() >= 2 && parts[0] == QLatin1String("GET")) {
    // For "GET /callback?state=a&code=b HTTP/1.1" parts[1] is "/callback?state=a&code=b"; the host
    // in front makes it a full URL.
    const QUrl url(QStringLiteral("http://127.0.0.1") + parts[1], QUrl::StrictMode);
    if (url.isValid() && url.path() == QLatin1String("/callback"))
      return {handleCallback(QUrlQuery(url)).toUtf8(), QStringLiteral("200 OK")};
  }
  return {signInPage(QStringLiteral("Not found"), QString()).toUtf8(),
          QStringLiteral("404 Not Found")};
}

QString BrowserSignIn::handleCallback(const QUrlQuery& query) {
  const auto state = valueOf(query, QStringLiteral("state"));
  // A wrong state leaves the real sign-in pending, so a stray request cannot end it.
  if (!pending_ || !state || !sameSecret(*state, pending_->state)) {
    uploadLog().error(QStringLiteral("sign-in callback ignored: no matching sign-in in progress"));
    return signInPage(QStringLiteral("This sign-in link has expired"),
                      QStringLiteral("Start again from the Orvixel app."));
  }
  // Verifier and completions are taken out before pending_ is reset. From then on the same state
  // is refused, so a repeated callback cannot start a second exchange, and a new start() collects
  // its completions in a fresh list.
  const QString verifier = pending_->verifier;
  auto completions =
      std::exchange(completions_, std::make_shared<std::vector<std::function<void()>>>());
  // The listener must not be destroyed inside its own socket's signal.
  pending_->listener->close();
  pending_->listener.release()->deleteLater();
  pending_.reset();
  const auto toast = [this](const QString& title, const std::optional<QString>& detail) {
    if (hooks_.toast) hooks_.toast(title, detail);
  };
  if (valueOf(query, QStringLiteral("error")) == QStringLiteral("cancelled")) {
    toast(QStringLiteral("Sign-in cancelled"), std::nullopt);
    return signInPage(QStringLiteral("Sign-in cancelled"),
                      QStringLiteral("You can close this tab."));
  }
  if (const auto code = valueOf(query, QStringLiteral("code"))) {
    exchange(*code, verifier, completions);
    return signInPage(QStringLiteral("You're signed in to Orvixel"),
                      QStringLiteral("You can close this tab and go back to the app."));
  }
  toast(QStringLiteral("Sign-in didn't finish"), QStringLiteral("Try again."));
  return signInPage(QStringLiteral("Sign-in didn't finish"),
                    QStringLiteral("Start again from the Orvixel app."));
}

QCoro::Task<> BrowserSignIn::exchange(
    QString code, QString verifier,
    std::shared_ptr<std::vector<std::function<void()>>> completions) {
  // This object may be destroyed while the request is under way; after the co_await only self and
  // the coroutine's own copies are used.
  QPointer<BrowserSignIn> self(this);
  const auto toast = [self](const QString& title, const std::optional<QString>& detail) {
    if (self && self->hooks_.toast) self->hooks_.toast(title, detail);
  };
  S::ExchangeConnectCodeRequest request;
  request.code = code;
  request.verifier = verifier;
  const QUrl base = hooks_.apiURL ? hooks_.apiURL() : QUrl();
  try {
    const auto answer = co_await api::makeClient(base).exchangeConnectCode(
        api::Headers(), api::JsonBody<S::ExchangeConnectCodeRequest>(request));
    using Out = std::decay_t<decltype(answer)>;
    if (const auto* ok = answer.getIf<Out::Ok>()) {
      try {
        // A failed save ends the sign-in here, before signedIn or a completion could report
        // success.
        api::TokenStore::save(ok->body.json().token);
      } catch (const std::exception& error) {
        toast(QStringLiteral("Sign-in didn't finish"), describeError(error));
        co_return;
      }
      if (self && self->hooks_.signedIn) self->hooks_.signedIn();
      toast(QStringLiteral("Signed in"), std::nullopt);
      // Not tied to self: the coroutine shares ownership of the list, so waiting callers are told
      // even when the object is gone.
      for (const auto& done : *completions) done();
    } else if (answer.is<Out::BadRequest>()) {
      toast(QStringLiteral("Sign-in expired"), QStringLiteral("Try again."));
    } else if (answer.is<Out::Conflict>()) {
      toast(QStringLiteral("Another computer just signed in"),
            QStringLiteral("Start signing in again to choose which computer to use."));
    } else if (answer.is<Out::TooManyRequests>()) {
      toast(QStringLiteral("Too many sign-in attempts"),
            QStringLiteral("Wait a minute and try again."));
    } else {
      toast(QStringLiteral("Sign-in failed (%1)").arg(answer.undocumented()->statusCode),
            QStringLiteral("Try again."));
    }
  } catch (const std::exception& error) {
    toast(QStringLiteral("Sign-in didn't finish"), describeError(error));
  }
}

}  // namespace orvixel
