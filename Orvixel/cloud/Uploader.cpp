/*
 * Uploads one capture file and returns its id and share link. upload() screens the file name and
 * hands over to run(), which first tries to continue the record's stored multipart upload and
 * otherwise asks the service for a new one. The answer decides the path: parts through
 * MultipartTransfer, or one PUT through singlePut(), which then calls complete() and sends a
 * thumbnail. Refusals surface as UploadFailure, whose kind `gone` decides whether run() drops the
 * stored row that a later call could resume from.
 */
#include "Orvixel/cloud/Uploader.h"

#include "Orvixel/cloud/MultipartTransfer.h"
#include "Orvixel/core/Prefs.h"
#include "Orvixel/core/Usage.h"
#include "Orvixel/library/Library.h"
#include "OrvixelAPI/Account.h"
#include "OrvixelAPI/TokenStore.h"
#include "platform/log/Loggers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

namespace orvixel {

namespace S = api::Components::Schemas;

qint64 monotonicMs() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed();
}

namespace {

struct FileKind {
  S::CreateUploadRequest::KindPayload kind;
  S::CreateUploadRequest::MimeTypePayload mime;
  const char* mimeText;
};

// By the extension alone, compared exactly: anything unknown is sent as PNG.
FileKind kindOf(const QString& file) {
  using K = S::CreateUploadRequest::KindPayload;
  using M = S::CreateUploadRequest::MimeTypePayload;
  const QString ext = QFileInfo(file).suffix();
  if (ext == QLatin1String("mp4") || ext == QLatin1String("mov"))
    return {K::video, M::videoMp4, "video/mp4"};
  if (ext == QLatin1String("gif")) return {K::gif, M::imageGif, "image/gif"};
  if (ext == QLatin1String("jpg")) return {K::image, M::imageJpeg, "image/jpeg"};
  return {K::image, M::imagePng, "image/png"};
}

S::CreateUploadRequest createRequest(const FileKind& kind, qint64 size, const CaptureRecord& record,
                                     const std::optional<QString>& title) {
  S::CreateUploadRequest request;
  request.kind = kind.kind;
  request.mimeType = kind.mime;
  request.sizeBytes = size;
  // Unknown or non-positive dimensions stay unset in the request instead of going out as 0.
  if (record.width && *record.width > 0) request.width = *record.width;
  if (record.height && *record.height > 0) request.height = *record.height;
  request.durationMs = record.durationMs;
  // Only an absent title falls back to the file name; one that is present but empty is sent as it
  // is.
  request.title = title ? *title : Library::fileNameForRecord(record);
  return request;
}

}  // namespace

Uploader::Uploader(HistoryStore& store, Hooks hooks) : store_(store), hooks_(std::move(hooks)) {}

Uploader::~Uploader() = default;

bool Uploader::isUsableStorageURL(const QUrl& url) {
  // A default-constructed QUrl fails here, so run() can pass one for a missing upload address and
  // get the same refusal as for a bad one.
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == QLatin1String("https")) return true;
  return url.scheme() == QLatin1String("http") && http::isLoopbackHost(url.host());
}

QString Uploader::loggable(const QUrl& url) {
  return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

QCoro::Task<UploadResult> Uploader::upload(QString file, CaptureRecord record,
                                           std::optional<QString> poster,
                                           std::optional<QString> title,
                                           std::function<void(double)> progress) {
  // The unannotated first version kept beside an edited capture is never uploaded.
  Q_ASSERT(!QFileInfo(file).fileName().contains(QLatin1String(".orig.")));
  // Q_ASSERT vanishes in release builds, so the check is repeated as an exception. upload() is no
  // coroutine itself: this throws at the call, not when the task is awaited.
  if (QFileInfo(file).fileName().contains(QLatin1String(".orig.")))
    throw Error(QStringLiteral("the unedited copy of a capture is not uploaded"));
  return run(std::move(file), std::move(record), std::move(poster), std::move(title),
             std::move(progress));
}

UploadFailure Uploader::handleSignedOut() {
  // The order matters: without a stored token nothing is cleared, and the hook runs only if
  // clearIfRejected() reports true. The failure is returned, not thrown, so call sites write
  // `throw handleSignedOut()`.
  if (api::TokenStore::read() && api::TokenStore::clearIfRejected() && hooks_.signedOut)
    hooks_.signedOut();
  return UploadFailure::notSignedIn();
}

std::vector<S::UploadedPart> Uploader::partList(const HistoryStore::PartETags& etags) {
  std::vector<S::UploadedPart> parts;
  for (auto it = etags.begin(); it != etags.end(); ++it) {  // QMap iterates in ascending order
    S::UploadedPart part;
    part.partNumber = it.key();
    part.etag = it.value();
    parts.push_back(std::move(part));
  }
  return parts;
}

QCoro::Task<QString> Uploader::complete(api::Client client, QString uploadId,
                                        std::optional<std::vector<S::UploadedPart>> parts) {
  std::optional<api::JsonBody<S::CompleteUploadRequest>> body;
  if (parts) {
    S::CompleteUploadRequest request;
    request.parts = std::move(*parts);
    body = api::JsonBody<S::CompleteUploadRequest>(std::move(request));
  }
  const auto answer = co_await client.completeUpload(api::IdPath(uploadId), api::Headers(), body);
  if (const auto* ok = answer.getIf<decltype(answer)::Ok>()) co_return ok->body.json().url;
  if (answer.is<decltype(answer)::Unauthorized>()) throw handleSignedOut();
  if (answer.is<decltype(answer)::NotFound>()) throw UploadFailure::gone();
  throw UploadFailure::server(QStringLiteral("Couldn't finish the upload."));
}

QCoro::Task<UploadResult> Uploader::run(QString file, CaptureRecord record,
                                        std::optional<QString> poster, std::optional<QString> title,
                                        std::function<void(double)> progress) {
  // Checked before the usage event and the requests, so an upload without a token is neither
  // counted nor sent.
  if (!api::TokenStore::read()) throw UploadFailure::notSignedIn();
  Usage::record(UsageEvent::upload);
  const QUrl base = hooks_.apiURL ? hooks_.apiURL() : apiURL();
  api::Client client = api::makeClient(base);
  const qint64 startedMs = monotonicMs();
  const QFileInfo info(file);
  const qint64 fileSize = info.exists() ? info.size() : record.sizeBytes;

  MultipartTransfer::Inputs inputs(client, file, record, fileSize, poster, startedMs, progress);
  if (auto stored = store_.loadMultipart(record.id)) {
    const auto& [row, etags] = *stored;
    if (MultipartTransfer::matchesFile(row, file, fileSize)) {
      try {
        co_return co_await MultipartTransfer::run(*this, inputs, row, etags);
      } catch (const UploadFailure& failure) {
        // Only `gone` falls through to a fresh upload. Other failures leave at once without
        // deleting the row here, so a later call can resume.
        if (failure.kind() != UploadFailure::Kind::gone) throw;
      }
    } else {
      uploadLog().info(QStringLiteral("stored parts of %1 no longer fit the file; starting over")
                           .arg(record.id));
    }
    // Reached when the file no longer matches or the stored upload is gone. A database error here
    // is ignored so that the new upload still goes ahead.
    try {
      store_.deleteMultipart(record.id);
    } catch (const std::exception&) {
    }
  }

  const FileKind kind = kindOf(file);
  const auto answer = co_await client.createUpload(
      api::Headers(),
      api::JsonBody<S::CreateUploadRequest>(createRequest(kind, fileSize, record, title)));
  using Out = std::decay_t<decltype(answer)>;
  if (answer.is<Out::Unauthorized>()) throw handleSignedOut();
  if (answer.is<Out::NotFound>())
    throw UploadFailure::server(QStringLiteral("Upload failed (404)."));
  if (const auto* quota = answer.getIf<Out::ContentTooLarge>())
    throw UploadFailure::quotaExceeded(quota->body.json().usedBytes, quota->body.json().limitBytes);
  if (const auto* other = answer.undocumented())
    throw UploadFailure::server(QStringLiteral("Upload failed (%1).").arg(other->statusCode));
  const S::CreateUploadResponse created = answer.created().body.json();

  // A resumed upload that succeeds has returned by now, so the hook runs only for newly created
  // uploads.
  if (hooks_.copyLinkAtStart) hooks_.copyLinkAtStart(created.slug);

  if (created.multipart) {
    HistoryStore::Multipart row;
    row.uploadId = created.id;
    row.partSize = created.multipart->partSize;
    row.partCount = created.multipart->partCount;
    row.createdAt = QDateTime::currentDateTimeUtc();
    // Saved before the first part goes out, so an interrupted transfer leaves a row that the next
    // call for this record can resume. The empty map passed below means that no part is finished
    // yet.
    store_.saveMultipart(record.id, row);
    try {
      co_return co_await MultipartTransfer::run(*this, inputs, row, {});
    } catch (const UploadFailure& failure) {
      // A row whose upload is gone can't be resumed and is dropped; other failures keep it. Either
      // way the error goes to the caller, so run() creates at most one new upload per call.
      if (failure.kind() == UploadFailure::Kind::gone) {
        try {
          store_.deleteMultipart(record.id);
        } catch (const std::exception&) {
        }
      }
      throw;
    }
  }

  // StrictMode makes a malformed address invalid instead of repairing it, and a missing one gives
  // an empty URL; both end in the refusal below.
  const QUrl url = created.uploadUrl ? QUrl(*created.uploadUrl, QUrl::StrictMode) : QUrl();
  if (!isUsableStorageURL(url))
    throw UploadFailure::server(QStringLiteral("Upload failed (no URL)."));
  co_return co_await singlePut(client, file, created.id, url, QString::fromLatin1(kind.mimeText),
                               fileSize, poster, progress, startedMs);
}

QCoro::Task<UploadResult> Uploader::singlePut(api::Client client, QString file, QString uploadId,
                                              QUrl url, QString mimeType, qint64 fileSize,
                                              std::optional<QString> poster,
                                              std::function<void(double)> progress,
                                              qint64 startedMs) {
  QString link;
  std::exception_ptr failure;
  try {
    http::Request request(url, "PUT");
    request.headers.emplace_back("Content-Type", mimeType.toLatin1());
    request.bodyFile = http::Request::FileRange{file, 0, QFileInfo(file).size()};
    request.timeoutMs = 60'000;
    request.maxBodyBytes = 1024 * 1024;
    // The value is queued to the thread of qApp, so `progress` runs there whichever thread
    // reports. 512 of 2048 bytes sent gives 0.25; a total of 0 reports nothing, which avoids a
    // division by zero.
    request.uploadProgress = [progress](qint64 sent, qint64 total) {
      if (total <= 0 || !progress) return;
      const double value = double(sent) / double(total);
      QMetaObject::invokeMethod(
          qApp, [progress, value] { progress(value); }, Qt::QueuedConnection);
    };
    const http::Response answer = co_await session_.send(std::move(request));
    if (answer.status != 200) {
      // The storage names a request time too far from its own clock in the error body; this case
      // gets its own message because the user can correct it.
      if (QString::fromUtf8(answer.body).contains(QLatin1String("RequestTimeTooSkewed")))
        throw UploadFailure::clockSkew();
      throw UploadFailure::server(
          QStringLiteral("Upload to storage failed (%1).").arg(answer.status));
    }
    link = co_await complete(client, uploadId, std::nullopt);
  } catch (...) {
    // co_await isn't allowed in a catch handler, so the exception is kept and the abort request
    // follows after the block. This covers a failed PUT and a failed complete() alike.
    failure = std::current_exception();
  }
  if (failure) {
    // An error of the abort itself is swallowed, so the caller sees the original failure.
    try {
      co_await client.abortUpload(uploadId);
    } catch (...) {
    }
    std::rethrow_exception(failure);
  }
  uploadLog().info(
      QStringLiteral("uploaded %1 bytes in %2 ms").arg(fileSize).arg(monotonicMs() - startedMs));
  co_await uploadThumbnail(client, uploadId, poster ? *poster : file);
  co_return UploadResult(uploadId, link);
}

}  // namespace orvixel

namespace orvixel {

QCoro::Task<std::map<qint64, QUrl>> Uploader::fetchPartURLs(api::Client client, QString uploadId,
                                                            std::vector<qint64> numbers) {
  S::PartUrlsRequest request;
  request.partNumbers.assign(numbers.begin(), numbers.end());
  const auto answer = co_await client.getPartUrls(api::IdPath(uploadId), api::Headers(),
                                                  api::JsonBody<S::PartUrlsRequest>(request));
  using Out = std::decay_t<decltype(answer)>;
  if (answer.is<Out::Unauthorized>()) throw handleSignedOut();
  // Both 404 and 409 count as `gone`, the kind on which run() drops the stored row.
  if (answer.is<Out::NotFound>() || answer.is<Out::Conflict>()) throw UploadFailure::gone();
  if (const auto* other = answer.undocumented())
    throw UploadFailure::server(QStringLiteral("Upload failed (%1).").arg(other->statusCode));
  std::map<qint64, QUrl> urls;
  for (const auto& [key, value] : answer.ok().body.json().urls.additionalProperties) {
    bool isNumber = false;
    const qint64 n = key.toLongLong(&isNumber);
    const QUrl url(value, QUrl::StrictMode);
    // The first usable entry of a number wins ("7" and "07" name one part).
    if (isNumber && url.isValid() && !url.isRelative()) urls.emplace(n, url);
  }
  co_return urls;
}

}  // namespace orvixel
