/*
 * Takes a capture from request to share link. uploadCapture() claims the capture and marks its
 * row, run() picks the file and awaits the uploader, and succeeded() or failed() writes the final
 * state and calls the callbacks and hooks. The claim made with beginUpload() has to be released
 * with endUpload() on each way out, or later requests for that capture would be ignored. After a
 * restart, resumePendingUploads() sorts out the rows the last run left unfinished. The share base
 * learned from one upload lets the next one copy its link before it has finished.
 */
#include "Orvixel/cloud/CloudUploads.h"

#include "Orvixel/core/Prefs.h"
#include "Orvixel/core/Subsystems.h"
#include "Orvixel/core/Toast.h"
#include "Orvixel/library/Library.h"
#include "OrvixelAPI/Account.h"
#include "platform/clipboard/Clipboard.h"
#include "platform/core/Tasks.h"
#include "platform/defaults/Defaults.h"
#include "platform/imageio/ExactCodec.h"
#include "platform/imageio/PngDecoder.h"
#include "platform/log/Loggers.h"
#include "platform/sound/SoundPlayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUuid>

namespace orvixel {

namespace {

constexpr qint64 kExpirySeconds = 518'400;  // six days

void putOnClipboard(const QString& text) {
  auto data = std::make_unique<QMimeData>();
  data->setText(text);
  clipboard().write(std::move(data));
}

}  // namespace

// A link whose path is /s/abc gives a base ending in /s. The slashes at the end must go because
// copyLinkAtStart() adds its own "/" before the slug.
std::optional<QString> shareBaseOf(const QString& link) {
  const QUrl url(link, QUrl::StrictMode);
  if (!url.isValid() || url.isRelative()) return std::nullopt;
  QString base = url.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash).toString();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  while (base.startsWith(QLatin1Char('/'))) base.remove(0, 1);
  return base;
}

CloudUploads::CloudUploads(Library& library, Hooks hooks)
    : library_(library), hooks_(std::move(hooks)) {
  // The link-at-start hook is set on a copy, so hooks_.uploader stays as the caller gave it. The
  // lambda holds `this`, which is valid because the uploader is owned by this object.
  Uploader::Hooks engine = hooks_.uploader;
  engine.copyLinkAtStart = [this](const QString& slug) { copyLinkAtStart(slug); };
  uploader_ = std::make_unique<Uploader>(library_.store(), std::move(engine));
}

CloudUploads::~CloudUploads() = default;

std::optional<QString> CloudUploads::shareBaseURL() const {
  const QString stored = defaults().stringValue(key::shareBase);
  if (!stored.isEmpty()) return stored;
  // A store that cannot be read counts as "no base known", so the caller only skips the early
  // copy.
  try {
    const auto newest = library_.store().recentUploads(1);
    if (!newest.isEmpty() && newest.front().shareUrl) return shareBaseOf(*newest.front().shareUrl);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// With no base known, as before a first upload, nothing is copied here. succeeded() puts the final
// link on the clipboard in either case.
void CloudUploads::copyLinkAtStart(const QString& slug) const {
  if (!defaults().boolValue(key::cloudCopyAtStart)) return;
  if (const auto base = shareBaseURL()) putOnClipboard(linkToCopy(*base + QLatin1Char('/') + slug));
}

void CloudUploads::writeState(const CaptureRecord& record) const {
  try {
    library_.store().updateUpload(record);
  } catch (const std::exception&) {
    // The row's state never stops an upload.
  }
}

// A request for a capture that is already going up is dropped without calling any callback, and so
// is one cancelled at the name prompt.
void CloudUploads::uploadCapture(const CaptureRecord& record, UploadCallbacks callbacks) {
  if (!library_.beginUpload(record.id)) {
    uploadLog().info(QStringLiteral("upload of %1 already runs; request ignored").arg(record.id));
    return;
  }
  std::optional<QString> title;
  if (defaults().boolValue(key::cloudAskName) && hooks_.askName) {
    title = hooks_.askName(Library::fileNameForRecord(record));
    // An empty answer means the prompt was cancelled, whereas a title left empty because nobody
    // was asked lets the upload go on. The claim is released here because run() is not reached.
    if (!title) {
      library_.endUpload(record.id);
      return;
    }
  }
  // The row says "uploading" before any transfer starts, so if the program quits midway,
  // resumePendingUploads() can find it.
  CaptureRecord uploading = record;
  uploading.uploadState = QStringLiteral("uploading");
  writeState(uploading);
  if (callbacks.onUploadProgress) callbacks.onUploadProgress(0.0);
  // The task is not awaited. The arguments are moved into by-value parameters, so they live in the
  // coroutine's frame after this method returns.
  run(std::move(uploading), std::move(title), std::move(callbacks));
}

QCoro::Task<> CloudUploads::run(CaptureRecord record, std::optional<QString> title,
                                UploadCallbacks callbacks) {
  const QString capture = library_.captureFilePath(record);
  const QString poster =
      QDir(library_.captures()).filePath(record.id + QStringLiteral(".poster.jpg"));
  // Stays empty for other kinds, for other quality settings and when no worthwhile copy could be
  // made; the capture itself then goes up. Decoding and encoding run in the background to keep the
  // main thread free.
  std::optional<QString> copy;
  if (record.kind == QLatin1String("image") &&
      defaults().stringValue(key::cloudQuality) == QLatin1String("optimized"))
    copy = co_await runInBackground([capture] { return makeOptimizedCopy(capture); });
  auto progress = [onProgress = callbacks.onUploadProgress](double value) {
    if (onProgress) onProgress(value);
  };
  try {
    const UploadResult result = co_await uploader_->upload(
        copy ? *copy : capture, record,
        QFileInfo::exists(poster) ? std::optional<QString>(poster) : std::nullopt, title, progress);
    // The claim is released before the outcome is handled, here and in the catch block. failed()
    // may hand out a retry that calls uploadCapture(), which would be refused while the claim was
    // held.
    library_.endUpload(record.id);
    succeeded(record, result, callbacks);
  } catch (...) {
    library_.endUpload(record.id);
    failed(record, std::current_exception(), callbacks);
  }
  if (copy) QFile::remove(*copy);
}

void CloudUploads::succeeded(CaptureRecord record, const UploadResult& result,
                             const UploadCallbacks& callbacks) {
  record.uploadId = result.uploadId;
  record.shareUrl = result.shareUrl;
  record.uploadState = QStringLiteral("uploaded");
  writeState(record);
  if (callbacks.onRecord) callbacks.onRecord(record);
  // Remembered so that the next upload's copyLinkAtStart() can build a link from the slug alone.
  if (const auto base = shareBaseOf(result.shareUrl)) defaults().setValue(key::shareBase, *base);
  const QString link = linkToCopy(result.shareUrl);
  putOnClipboard(link);
  if (hooks_.notifyLinkCopied) hooks_.notifyLinkCopied(link);
  if (callbacks.onLinkCopied) callbacks.onLinkCopied();
  if (defaults().boolValue(key::playSounds)) soundPlayer().restart(QStringLiteral("complete"));
}

// Marks the row failed, then rethrows the stored exception so the catch clauses can sort it by
// type. onFinish gets true for a final failure and false when sign-in is needed.
void CloudUploads::failed(CaptureRecord record, std::exception_ptr error,
                          const UploadCallbacks& callbacks) {
  record.uploadState = QStringLiteral("failed");
  writeState(record);
  if (callbacks.onRecord) callbacks.onRecord(record);
  try {
    std::rethrow_exception(error);
  } catch (const UploadFailure& failure) {
    if (failure.kind() == UploadFailure::Kind::quotaExceeded) {
      if (callbacks.onFinish) callbacks.onFinish(true);
      if (hooks_.showQuotaAlert) hooks_.showQuotaAlert(failure.usedBytes(), failure.limitBytes());
      return;
    }
    // A missing sign-in is not kept as a failure: the row goes back to "none". The retry holds
    // copies of the record and callbacks, since it may run long after this call, and it starts
    // again from uploadCapture().
    if (failure.kind() == UploadFailure::Kind::notSignedIn) {
      record.uploadState = QStringLiteral("none");
      writeState(record);
      if (callbacks.onFinish) callbacks.onFinish(false);
      if (hooks_.startSignIn)
        hooks_.startSignIn([this, record, callbacks] { uploadCapture(record, callbacks); });
      return;
    }
    if (callbacks.onFinish) callbacks.onFinish(true);
    uploadLog().error(QStringLiteral("upload failed: %1").arg(failure.description()));
  } catch (const std::exception& other) {
    if (callbacks.onFinish) callbacks.onFinish(true);
    uploadLog().error(QStringLiteral("upload failed: %1").arg(describeError(other)));
  }
}

void CloudUploads::resumePendingUploads() {
  QList<std::pair<CaptureRecord, QDateTime>> pending;
  QList<CaptureRecord> all;
  try {
    // Both lists are read before anything is changed, so a store error leaves all rows as they
    // were. The cutoff a hundred years ahead makes olderThan() return rows of any realistic date.
    pending = library_.store().pendingMultiparts();
    all = library_.store().olderThan(QDateTime::currentDateTimeUtc().addYears(100));
  } catch (const std::exception&) {
    return;
  }
  QSet<QString> withParts;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (const auto& [record, createdAt] : pending) {
    // Noted before the age check, so the last loop skips expired and restarted uploads alike.
    withParts.insert(record.id);
    // A row made seven days ago is 604,800 seconds old and is given up; one of five days, 432,000
    // seconds, may still be resumed.
    if (createdAt.secsTo(now) > kExpirySeconds) {
      std::optional<std::pair<HistoryStore::Multipart, HistoryStore::PartETags>> stored;
      try {
        // Loaded before it is deleted, because the abort request below needs the upload id from
        // the row.
        stored = library_.store().loadMultipart(record.id);
        library_.store().deleteMultipart(record.id);
      } catch (const std::exception&) {
      }
      if (stored) {
        const QUrl base = hooks_.uploader.apiURL ? hooks_.uploader.apiURL() : apiURL();
        // The abort runs on its own and its failure is ignored. The lambda captures nothing and
        // takes its values as parameters, which are copied into the coroutine frame and so outlive
        // the lambda object.
        [](QUrl base, QString id) -> QCoro::Task<> {
          try {
            co_await api::makeClient(base).abortUpload(id);
          } catch (...) {
          }
        }(base, stored->first.uploadId);
      }
      // A finished upload keeps its link; only its stale bookkeeping goes.
      if (record.uploadState != QLatin1String("uploaded")) {
        CaptureRecord expired = record;
        expired.uploadState = QStringLiteral("failed");
        writeState(expired);
      }
    } else if (record.uploadState == QLatin1String("uploading")) {
      uploadCapture(record, {});
    }
  }
  // A single PUT cut off by quitting cannot be resumed: the row says so instead of "uploading".
  for (CaptureRecord record : all) {
    // `all` still holds the states read at the start, so it is withParts that keeps an upload
    // restarted above from being marked failed.
    if (record.uploadState != QLatin1String("uploading") || withParts.contains(record.id)) continue;
    record.uploadState = QStringLiteral("failed");
    writeState(record);
  }
}

// Samples the four corners and the middle of each edge instead of every pixel. For 101 × 51 pixels
// the columns are 0, 50 and 100 and the rows 0, 25 and 50. A null image counts as not opaque,
// which also stops makeOptimizedCopy() after a failed decode.
bool CloudUploads::isOpaqueImage(const QImage& image) {
  if (image.isNull()) return false;
  if (!image.hasAlphaChannel()) return true;
  const int w = image.width(), h = image.height();
  const int xs[] = {0, w - 1, 0, w - 1, (w - 1) / 2, (w - 1) / 2, 0, w - 1};
  const int ys[] = {0, 0, h - 1, h - 1, 0, h - 1, (h - 1) / 2, (h - 1) / 2};
  for (int i = 0; i < 8; ++i)
    if (qAlpha(image.pixel(xs[i], ys[i])) != 255) return false;
  return true;
}

std::optional<QString> CloudUploads::makeOptimizedCopy(const QString& file) {
  const QFileInfo source(file);
  if (source.suffix() != QLatin1String("png")) return std::nullopt;
  const QImage image = decodeImageFile(file).image;
  if (!isOpaqueImage(image)) return std::nullopt;
  const QString copy =
      QDir(QDir::tempPath())
          .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg"));
  QImage out = image.convertToFormat(QImage::Format_RGB32);
  // Without a stored density, 72 dots per inch is used: 72 / 0.0254 rounds to 2835 dots per metre.
  const int dpm = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() : qRound(72 / 0.0254);
  out.setDotsPerMeterX(dpm);
  out.setDotsPerMeterY(dpm);
  bool written = false;
  {
    // The inner scope closes the file before its size is read below. The flush is part of the
    // test, so a write error that shows up late also discards the copy.
    QFile target(copy);
    written = target.open(QIODevice::WriteOnly) && writeJpeg(target, out, 85) && target.flush();
  }
  if (!written) {
    QFile::remove(copy);
    return std::nullopt;
  }
  // The copy must be under 80% of the source: for a PNG of 1,000,000 bytes, a JPEG of 800,000 is
  // thrown away.
  if (QFileInfo(copy).size() >= source.size() * 8 / 10) {
    QFile::remove(copy);
    return std::nullopt;
  }
  // The copy carries the capture's date, so a later resume still recognises the file.
  QFile stamp(copy);
  // ReadWrite opens the file without truncating it, which WriteOnly would do. A copy rebuilt on
  // resume would otherwise look newer than its stored row, and MultipartTransfer::matchesFile()
  // would reject it.
  if (stamp.open(QIODevice::ReadWrite))
    stamp.setFileTime(source.lastModified(), QFileDevice::FileModificationTime);
  return copy;
}

}  // namespace orvixel
