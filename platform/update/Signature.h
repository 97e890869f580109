#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace orvixel {

// Ed25519 (libsodium) checks of downloaded updates against the key that came with the build.
namespace signature {

// The 32-byte public key from its base64 text, or none when the text is not such a key.
std::optional<QByteArray> decodePublicKey(const QString& base64);

// Whether `signature` (64 bytes) is a valid Ed25519 signature of `data` by `publicKey`.
bool verify(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey);

}  // namespace signature
}  // namespace orvixel
