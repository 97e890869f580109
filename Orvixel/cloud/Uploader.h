#pragma once

#include "Orvixel/cloud/UploadFailure.h"
#include "Orvixel/library/CaptureRecord.h"
#include "Orvixel/library/HistoryStore.h"
#include "OrvixelAPI/Client.h"
#include "platform/http/HttpSession.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace orvixel {

class ProgressMeter;

// What a finished upload hands back: the cloud upload's identifier and its share link.
struct UploadResult {
  UploadResult() = default;
  UploadResult(QString uploadId, QString shareUrl)
      : uploadId(std::move(uploadId)), shareUrl(std::move(shareUrl)) {}
  QString uploadId;
  QString shareUrl;
};

// Sends one capture file to the cloud: resumes the capture's stored multipart upload or creates
// a new one, sends the file in one PUT or in parts (three at a time, each retried with back-off),
// finishes it and sends a small companion image. Only the multipart bookkeeping of the history
// database is written here; the caller owns the capture's row. Main thread only.
class Uploader {
 public:
  struct Hooks {
    Hooks() = default;
    // The API base the client talks to.
    std::function<QUrl()> apiURL;
    // Called with a new upload's slug before any byte of the file is sent.
    std::function<void(const QString& slug)> copyLinkAtStart;
    // Called after a rejected token was deleted: the signed-in flag and the notice.
    std::function<void()> signedOut;
    // Multiplies the back-off sleeps of part retries (tests make them short).
    double backoffScale = 1.0;
  };

  Uploader(HistoryStore& store, Hooks hooks);
  ~Uploader();
  Uploader(const Uploader&) = delete;
  Uploader& operator=(const Uploader&) = delete;

  // Uploads `file` for `record`. Throws UploadFailure, or the API client's and the database's
  // errors unchanged. `progress` receives fractions 0..1 on the main thread.
  QCoro::Task<UploadResult> upload(QString file, CaptureRecord record,
                                   std::optional<QString> poster, std::optional<QString> title,
                                   std::function<void(double)> progress);

  // Finishes an upload: no body after a single PUT, else the list of parts. Returns the link.
  QCoro::Task<QString> complete(
      api::Client client, QString uploadId,
      std::optional<std::vector<api::Components::Schemas::UploadedPart>> parts);
  // The parts in ascending part number, as storage services require.
  static std::vector<api::Components::Schemas::UploadedPart> partList(
      const HistoryStore::PartETags& etags);
  // The failure a 401 inside an upload ends with; clears the token first when the rejected
  // request carried it, and then reports the sign-out.
  UploadFailure handleSignedOut();

  // The part-URL call: part number → storage URL for those numbers that came back usable.
  QCoro::Task<std::map<qint64, QUrl>> fetchPartURLs(api::Client client, QString uploadId,
                                                    std::vector<qint64> numbers);
  // The companions, best effort: never throw, log their failures.
  QCoro::Task<> uploadThumbnail(api::Client client, QString uploadId, QString source);
  QCoro::Task<> uploadCompanionImage(api::Client client, QString uploadId, QString file,
                                     bool thumbnail);

  HistoryStore& store() const { return store_; }
  http::HttpSession& storage() { return session_; }
  const Hooks& hooks() const { return hooks_; }

  // A storage address the uploader sends to: https, or http to the loopback host.
  static bool isUsableStorageURL(const QUrl& url);
  // The address as it may be logged: no user info, query or fragment.
  static QString loggable(const QUrl& url);

 private:
  QCoro::Task<UploadResult> run(QString file, CaptureRecord record, std::optional<QString> poster,
                                std::optional<QString> title, std::function<void(double)> progress);
  QCoro::Task<UploadResult> singlePut(api::Client client, QString file, QString uploadId, QUrl url,
                                      QString mimeType, qint64 fileSize,
                                      std::optional<QString> poster,
                                      std::function<void(double)> progress, qint64 startedMs);

  HistoryStore& store_;
  Hooks hooks_;
  http::HttpSession session_;
};

// Elapsed milliseconds on the monotonic clock, for the timing log lines.
qint64 monotonicMs();

}  // namespace orvixel
