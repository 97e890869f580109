/*
 * Decodes the public key and checks detached signatures with libsodium, reporting bad input as a
 * plain negative result instead of an error.
 */
#include "platform/update/Signature.h"

#include <sodium.h>

namespace orvixel::signature {
namespace {

bool ready() {
  // sodium_init() returns 1 when the library was already initialized, so only negative values are
  // failures. The static runs it once.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

}  // namespace

std::optional<QByteArray> decodePublicKey(const QString& base64) {
  const auto decoded = QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != crypto_sign_PUBLICKEYBYTES) return std::nullopt;
  return decoded.decoded;
}

bool verify(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey) {
  // libsodium takes the signature and key as bare pointers of fixed size; a shorter array would be
  // read past its end.
  if (!ready() || signature.size() != crypto_sign_BYTES ||
      publicKey.size() != crypto_sign_PUBLICKEYBYTES)
    return false;
  return crypto_sign_verify_detached(
             reinterpret_cast<const unsigned char*>(signature.constData()),
             reinterpret_cast<const unsigned char*>(data.constData()),
             static_cast<unsigned long long>(data.size()),
             reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

}  // namespace orvixel::signature
