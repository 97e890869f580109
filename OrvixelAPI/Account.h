#pragma once

// The client factory and the two account calls made outside the typed client.

#include "OrvixelAPI/Client.h"
#include "platform/core/Error.h"

#include <QCoroTask>
#include <QUrl>

namespace orvixel::api {

// A failed e-mail sign-in; its description is exactly `message`.
class OrvixelError : public orvixel::Error {
 public:
  explicit OrvixelError(QString message) : orvixel::Error(message), message(std::move(message)) {}
  QString message;
};

// A client for the API base URL: pretty-printed JSON with sorted keys and escaped slashes, the
// HTTP transport, and the bearer-token step. The URL is used unchanged.
Client makeClient(const QUrl& baseURL);

// Ends the sign-in on the service (when a token is stored; a 10-second request whose answer
// and failure are ignored) and then deletes the stored token in every case. Never fails.
QCoro::Task<void> signOut(QUrl baseURL);

// Signs in with an e-mail address and a password and stores the returned token. Throws
// OrvixelError ("Sign-in failed (<status>): <body>") unless the service answers 200 with a
// non-empty "set-auth-token" header; TokenStore::KeychainError when the token cannot be kept;
// TransportError when no answer came.
QCoro::Task<void> signInWithEmail(QUrl baseURL, QString email, QString password);

// The base URL with "v1/…" appended as a path: one "/" between the base path and the suffix.
QUrl appendingPath(const QUrl& baseURL, const QString& suffix);

}  // namespace orvixel::api
