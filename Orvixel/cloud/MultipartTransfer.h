#pragma once

#include "Orvixel/cloud/Uploader.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace orvixel {

// One resumable upload in parts: the part URLs are fetched 50 at a time just before their batch,
// at most 3 parts go up at once, each part is retried with back-off and waits while the network
// is down, and every part's ETag is stored the moment the part is stored, so an interrupted
// upload later sends only the parts that are missing.
class MultipartTransfer {
 public:
  struct Inputs {
    Inputs(api::Client client, QString file, CaptureRecord record, qint64 fileSize,
           std::optional<QString> poster, qint64 startedMs, std::function<void(double)> progress)
        : client(std::move(client)),
          file(std::move(file)),
          record(std::move(record)),
          fileSize(fileSize),
          poster(std::move(poster)),
          startedMs(startedMs),
          progress(std::move(progress)) {}
    api::Client client;
    QString file;
    CaptureRecord record;
    qint64 fileSize;
    std::optional<QString> poster;
    qint64 startedMs;  // monotonicMs() when the upload began, for the timing line
    std::function<void(double)> progress;
  };

  // Sends the parts without a stored ETag, completes the upload and returns its result.
  static QCoro::Task<UploadResult> run(Uploader& uploader, const Inputs& inputs,
                                       const HistoryStore::Multipart& row,
                                       const HistoryStore::PartETags& stored);

  // Whether the stored layout still describes the file: its size fits the part count and part
  // size, and it was not modified after the row was made.
  static bool matchesFile(const HistoryStore::Multipart& row, const QString& file, qint64 size);

  // Part n (from 1) starts at (n − 1) × partSize; the last is shorter, one past the end empty.
  static qint64 partLength(qint64 n, qint64 partSize, qint64 fileSize);

  static constexpr int batchSize = 50;
  static constexpr int parallelParts = 3;
  static constexpr int maxCountedRetries = 5;

 private:
  struct State;
  static QCoro::Task<UploadResult> transfer(std::shared_ptr<State> state);
  static QCoro::Task<> sendBatch(std::shared_ptr<State> state, std::vector<qint64> numbers);
  static QCoro::Task<> child(std::shared_ptr<State> state, qint64 n, QUrl url);
  static QCoro::Task<QString> uploadPart(std::shared_ptr<State> state, qint64 n, QUrl url);
  static QCoro::Task<UploadResult> finish(std::shared_ptr<State> state);
};

}  // namespace orvixel
