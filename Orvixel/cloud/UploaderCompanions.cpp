/*
 * Sends the thumbnail or poster of a finished upload as a small image upload of its own, tied to
 * the main one by its id. uploadThumbnail() writes a temporary file and passes it to
 * uploadCompanionImage(), which asks the service for a storage address and PUTs the file there.
 * Errors of these two requests are logged or dropped, so they don't fail the main upload.
 */
#include "Orvixel/cloud/Uploader.h"

#include "Orvixel/core/Thumbnail.h"
#include "platform/log/Loggers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orvixel {

namespace S = api::Components::Schemas;

namespace {

constexpr qint64 maxCompanionBytes = 2'000'000;

void logFailure(bool thumbnail, const QString& why) {
  uploadLog().error(
      QStringLiteral("%1 upload failed: %2")
          .arg(thumbnail ? QStringLiteral("thumbnail") : QStringLiteral("poster"), why));
}

}  // namespace

QCoro::Task<> Uploader::uploadThumbnail(api::Client client, QString uploadId, QString source) {
  // The upload id in the name keeps the temporary files of different uploads apart.
  const QString path = QDir(QDir::tempPath()).filePath(uploadId + QStringLiteral(".thumb.jpg"));
  writeThumbnail(source, path, 512);
  co_await uploadCompanionImage(client, uploadId, path, true);
  // Removed only after the awaited call ends, because the PUT reads its body from this file.
  QFile::remove(path);
}

QCoro::Task<> Uploader::uploadCompanionImage(api::Client client, QString uploadId, QString file,
                                             bool thumbnail) {
  const QFileInfo info(file);
  if (!info.exists()) {
    logFailure(thumbnail,
               QStringLiteral("The file \u201c%1\u201d couldn't be read.").arg(info.fileName()));
    co_return;
  }
  const qint64 size = info.size();
  // Sizes from 1 to 2,000,000 bytes pass; an empty or larger file is skipped without a log line.
  if (size < 1 || size > maxCompanionBytes) co_return;
  S::CreateUploadRequest request;
  request.kind = S::CreateUploadRequest::KindPayload::image;
  request.mimeType = S::CreateUploadRequest::MimeTypePayload::imageJpeg;
  request.sizeBytes = size;
  (thumbnail ? request.thumbFor : request.posterFor) = uploadId;
  QUrl url;
  try {
    const auto answer = co_await client.createUpload(
        api::Headers(), api::JsonBody<S::CreateUploadRequest>(std::move(request)));
    using Out = std::decay_t<decltype(answer)>;
    const auto* created = answer.getIf<Out::Created>();
    // Any other answer, 401 included, leaves the upload and the signed-in state as they are.
    if (!created || !created->body.json().uploadUrl) co_return;
    url = QUrl(*created->body.json().uploadUrl, QUrl::StrictMode);
  } catch (const std::exception& error) {
    logFailure(thumbnail, describeError(error));
    co_return;
  }
  // Also stops an address that StrictMode found malformed, before a request is built from it.
  if (!isUsableStorageURL(url)) co_return;
  try {
    http::Request put(url, "PUT");
    put.headers.emplace_back("Content-Type", "image/jpeg");
    put.bodyFile = http::Request::FileRange{file, 0, size};
    put.timeoutMs = 60'000;
    put.maxBodyBytes = 1024 * 1024;
    co_await storage().send(std::move(put));  // whatever the status: best effort
  } catch (const std::exception& error) {
    logFailure(thumbnail, describeError(error));
  }
}

}  // namespace orvixel
