/*
 * Builds the refusals of an upload, each pairing a kind that callers can branch on with a text for
 * the user.
 */
#include "Orvixel/cloud/UploadFailure.h"

#include "Orvixel/core/FileSize.h"

namespace orvixel {

UploadFailure UploadFailure::quotaExceeded(qint64 used, qint64 limit) {
  return {Kind::quotaExceeded,
          QStringLiteral("Storage full: %1 of %2 used.")
              .arg(formatFileSize(used), formatFileSize(limit)),
          used, limit};
}

// Takes the caller's text as it is; the other factories word their own.
UploadFailure UploadFailure::server(const QString& text) {
  return {Kind::server, text};
}

UploadFailure UploadFailure::notSignedIn() {
  return {Kind::notSignedIn, QStringLiteral("Sign in to upload.")};
}

UploadFailure UploadFailure::clockSkew() {
  return {Kind::clockSkew,
          QStringLiteral("Your computer's clock is wrong. Check the date and time settings.")};
}

// Uploader::run() catches this kind to drop its stored multipart row.
UploadFailure UploadFailure::gone() {
  return {Kind::gone, QStringLiteral("The upload expired. Try again.")};
}

}  // namespace orvixel
