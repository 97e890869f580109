/*
 * Keeps the bearer token as one UTF-8 item in the secret store, with every call using the same
 * service and account pair. A failed read comes back as no token, while a failed save throws.
 */
#include "OrvixelAPI/TokenStore.h"

#include "OrvixelAPI/BearerAuthMiddleware.h"
#include "platform/keychain/SecretStore.h"

#include <QStringDecoder>

namespace orvixel::api {

TokenStore::KeychainError::KeychainError(std::int32_t code)
    : orvixel::Error(
          QStringLiteral("The sign-in could not be kept in the keyring (error %1).").arg(code)),
      status(code) {}

std::optional<QString> TokenStore::read() {
  const SecretLookup lookup =
      secretStore().find(QString::fromLatin1(service), QString::fromLatin1(account));
  if (!lookup.data) return std::nullopt;
  // Stateless makes an incomplete sequence at the end of the data an error instead of something
  // held back for a next call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(*lookup.data);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

void TokenStore::save(const QString& token) {
  const int code = secretStore().store(QString::fromLatin1(service), QString::fromLatin1(account),
                                       QStringLiteral("Orvixel cloud sign-in"), token.toUtf8());
  if (code != 0) throw KeychainError(code);
}

void TokenStore::clear() {
  secretStore().removeAll(QString::fromLatin1(service), QString::fromLatin1(account));
}

bool TokenStore::clearIfRejected() {
  const auto token = read();
  // Compares what is stored now, so a token saved after the rejected request stays.
  if (!token || !BearerAuthMiddleware::wasRejected(*token)) return false;
  clear();
  return true;
}

}  // namespace orvixel::api
