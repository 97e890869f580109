#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace orvixel {

// The browser sign-in: a loopback HTTP/1.1 listener on 127.0.0.1 waits for the browser to come
// back to "/callback" with the state it was given and a code, which is exchanged (with the PKCE
// verifier) for the bearer token. One sign-in is pending at a time; starting another replaces the
// listener, state and page but keeps the completions waiting, so every caller hears of the one
// exchange that succeeds. Main thread.
class BrowserSignIn : public QObject {
  Q_OBJECT

 public:
  struct Hooks {
    Hooks() = default;
    std::function<QUrl()> apiURL;
    std::function<QUrl()> cloudURL;
    // Opens the connect page in the browser.
    std::function<bool(const QUrl&)> openURL;
    std::function<void()> signedIn;
    // A short notice: title and optional detail.
    std::function<void(const QString&, const std::optional<QString>&)> toast;
  };

  explicit BrowserSignIn(Hooks hooks, QObject* parent = nullptr);
  ~BrowserSignIn() override;

  void start(std::function<void()> completion = {});
  void cancelPending();
  bool isPending() const { return bool(pending_); }
  // The listener's port while a sign-in is pending, else 0.
  quint16 port() const;

  // The page for one request's first bytes, and its status text.
  std::pair<QByteArray, QString> handleRequest(const QByteArray& bytes);
  QString handleCallback(const QUrlQuery& query);

  static QString randomToken();
  static QString pkceChallenge(const QString& verifier);
  // A stable hash of the machine's identity; none when it cannot be read.
  static std::optional<QString> deviceID();
  static QString signInPage(const QString& title, const QString& message);
  static QByteArray httpResponse(const QString& status, const QString& body);

  static constexpr int expirySeconds = 600;
  static constexpr int maxConnections = 8;
  static constexpr int idleMs = 10'000;

 private:
  struct Pending {
    QString state;
    QString verifier;
    std::unique_ptr<QTcpServer> listener;
    std::unique_ptr<QTimer> expiry;
  };
  void accept();
  QCoro::Task<> exchange(QString code, QString verifier,
                         std::shared_ptr<std::vector<std::function<void()>>> completions);

  Hooks hooks_;
  std::unique_ptr<Pending> pending_;
  // The completions of the pending sign-in, carried over to the one that replaces it.
  std::shared_ptr<std::vector<std::function<void()>>> completions_;
  int openConnections_ = 0;
};

}  // namespace orvixel
