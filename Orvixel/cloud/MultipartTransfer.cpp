/*
 * Sends a file in parts through nested coroutines. run() builds the shared State, transfer() works
 * out the missing parts and walks them in batches, sendBatch() keeps a few child() tasks going,
 * and finish() completes the upload. Children report through the State's queue, and sendBatch()
 * alone reads it, stores the ETags and starts further parts. The first failure sets the cancelled
 * flag, which other parts check between attempts, and it is rethrown only after all started
 * children have ended.
 */
#include "Orvixel/cloud/MultipartTransfer.h"

#include "Orvixel/cloud/Connectivity.h"
#include "Orvixel/cloud/ProgressMeter.h"
#include "platform/log/Loggers.h"

#include <qcoro/qcorotimer.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>

#include <coroutine>
#include <deque>

namespace orvixel {

namespace {

// A part that ended: its ETag, or why it failed.
struct PartOutcome {
  qint64 number = 0;
  QString etag;
  std::exception_ptr error;
};

// Ends a part because another one failed. sendBatch() already holds that first failure by then, so
// this error is dropped and does not replace the real cause.
class Cancelled : public Error {
 public:
  Cancelled() : Error(QStringLiteral("The upload was cancelled.")) {}
};

// No header fields of our own: storage URLs are signed without a content type.
http::Request partRequest(const QUrl& url, const QString& file, qint64 offset, qint64 length,
                          ProgressMeter& meter, qint64 n) {
  http::Request request(url, "PUT");
  request.bodyFile = http::Request::FileRange{file, offset, length};
  request.timeoutMs = 60'000;
  request.maxBodyBytes = 1024 * 1024;
  // The meter is held by reference, so it must outlive the request; the State that uploadPart()
  // shares keeps it alive. The test on total avoids a division by zero.
  request.uploadProgress = [&meter, n, length](qint64 sent, qint64 total) {
    if (total > 0) meter.update(n, double(sent) / double(total), length);
  };
  return request;
}

// Names are compared without regard to case and the last match wins. A missing header gives an
// empty value, which uploadPart() does not accept as a stored part.
QByteArray headerValue(const http::Response& answer, const QByteArray& name) {
  QByteArray found;
  for (const auto& [field, value] : answer.headers)
    if (field.compare(name, Qt::CaseInsensitive) == 0) found = value;
  return found;
}

}  // namespace

// Held through a shared pointer by each coroutine of the transfer, with its own copies of the
// inputs and the row. The queue has no lock, so posting and reading belong on one thread.
struct MultipartTransfer::State {
  State(Uploader& uploader, const Inputs& inputs, const HistoryStore::Multipart& row)
      : uploader(uploader), in(inputs), row(row) {}

  Uploader& uploader;
  Inputs in;
  HistoryStore::Multipart row;
  std::unique_ptr<ProgressMeter> meter;
  bool cancelled = false;

  // The children's outcomes, read by the transfer as they come.
  std::deque<PartOutcome> ended;
  std::coroutine_handle<> waiter;

  // Taking the waiter out of its slot means two outcomes in quick succession resume it only once;
  // the second waits in the queue. The resume goes through the event loop, so the reader does not
  // run inside the child that posted.
  void post(PartOutcome outcome) {
    ended.push_back(std::move(outcome));
    if (auto next = std::exchange(waiter, {}))
      QMetaObject::invokeMethod(
          qApp, [next] { next.resume(); }, Qt::QueuedConnection);
  }

  // An outcome already queued is taken without suspending. There is one waiter slot, so only one
  // coroutine may wait at a time.
  struct NextOutcome {
    State& state;
    bool await_ready() const { return !state.ended.empty(); }
    void await_suspend(std::coroutine_handle<> handle) { state.waiter = handle; }
    PartOutcome await_resume() {
      PartOutcome outcome = std::move(state.ended.front());
      state.ended.pop_front();
      return outcome;
    }
  };
  NextOutcome next() { return NextOutcome{*this}; }
};

// With parts of 5 bytes and a file of 12, parts 1 to 3 have 5, 5 and 2 bytes, and part 4 would
// give 12 − 15 = −3, raised to 0.
qint64 MultipartTransfer::partLength(qint64 n, qint64 partSize, qint64 fileSize) {
  return std::max<qint64>(0, std::min(partSize, fileSize - (n - 1) * partSize));
}

bool MultipartTransfer::matchesFile(const HistoryStore::Multipart& row, const QString& file,
                                    qint64 size) {
  if (row.partCount < 1 || row.partSize < 1) return false;
  // Three parts of 5 bytes fit sizes from 11 to 15. A size of 10 would need only two parts, so the
  // row no longer describes the file.
  if (!((row.partCount - 1) * row.partSize < size && size <= row.partCount * row.partSize))
    return false;
  // A missing file or a row without a valid date passes this test; only a known later change is
  // refused.
  const QFileInfo info(file);
  // Stored dates keep whole seconds; a write within the row's second is not a change.
  return !info.exists() || !row.createdAt.isValid() ||
         info.lastModified() <= row.createdAt.addSecs(1);
}

QCoro::Task<UploadResult> MultipartTransfer::run(Uploader& uploader, const Inputs& inputs,
                                                 const HistoryStore::Multipart& row,
                                                 const HistoryStore::PartETags& stored) {
  // The state is made here, outside the coroutine, and the coroutine takes only the pointer.
  auto state = std::make_shared<State>(uploader, inputs, row);
  // Counts the bytes already stored, so a resumed upload's progress does not start at zero. With
  // the sizes 5, 5 and 2, stored parts 1 and 3 give 7. Numbers outside the layout are left out.
  qint64 done = 0;
  for (auto it = stored.begin(); it != stored.end(); ++it)
    if (it.key() >= 1 && it.key() <= row.partCount)
      done += partLength(it.key(), row.partSize, inputs.fileSize);
  auto progress = inputs.progress;
  state->meter = std::make_unique<ProgressMeter>(done, inputs.fileSize, [progress](double value) {
    if (progress)
      QMetaObject::invokeMethod(
          qApp, [progress, value] { progress(value); }, Qt::QueuedConnection);
  });
  return transfer(std::move(state));
}

QCoro::Task<UploadResult> MultipartTransfer::transfer(std::shared_ptr<State> state) {
  if (state->row.partCount < 1 || state->row.partSize < 1)
    throw UploadFailure::server(QStringLiteral("Upload failed (no parts)."));
  // What to send is decided from the store as it is now; the ETags given to run() serve only the
  // starting progress.
  const auto stored = state->uploader.store().loadMultipart(state->in.record.id);
  std::vector<qint64> remaining;
  for (qint64 n = 1; n <= state->row.partCount; ++n)
    if (!stored || !stored->second.contains(n)) remaining.push_back(n);
  state->meter->notify();
  // 120 missing parts go as 50, 50 and 20. The next batch's URLs are fetched only once the whole
  // previous batch has ended, so they are still fresh when used.
  for (std::size_t at = 0; at < remaining.size(); at += batchSize) {
    const auto end = remaining.begin() + std::min(remaining.size(), at + batchSize);
    co_await sendBatch(state, std::vector<qint64>(remaining.begin() + at, end));
  }
  co_return co_await finish(state);
}

QCoro::Task<> MultipartTransfer::sendBatch(std::shared_ptr<State> state,
                                           std::vector<qint64> numbers) {
  const std::map<qint64, QUrl> urls =
      co_await state->uploader.fetchPartURLs(state->in.client, state->row.uploadId, numbers);
  std::size_t started = 0;
  int running = 0;
  std::exception_ptr failure;
  // The child's task is not awaited; its end is seen only through the queue. A part without a URL
  // still starts with an empty one, so that its failure arrives the same way as the others.
  const auto startNext = [&] {
    const qint64 n = numbers[started++];
    const auto found = urls.find(n);
    child(state, n, found == urls.end() ? QUrl() : found->second);
    ++running;
  };
  while (started < numbers.size() && running < parallelParts) startNext();
  // Keeps reading after a failure until no child is left, so no part is still sending when the
  // error is rethrown.
  while (running > 0) {
    PartOutcome outcome = co_await state->next();
    --running;
    if (failure) continue;  // a failed transfer drops what the other parts bring
    if (!outcome.error) {
      try {
        // Saved before a replacement part starts. An ETag that cannot be stored counts as a failed
        // part, since finish() builds the part list from the store.
        state->uploader.store().savePart(state->in.record.id, outcome.number, outcome.etag);
      } catch (...) {
        outcome.error = std::current_exception();
      }
    }
    if (outcome.error) {
      failure = outcome.error;
      state->cancelled = true;
      continue;
    }
    if (started < numbers.size()) startNext();
  }
  if (failure) std::rethrow_exception(failure);
}

// Catches everything and posts exactly one outcome, success or not. sendBatch() counts on this, as
// a child that ended silently would leave it waiting for ever.
QCoro::Task<> MultipartTransfer::child(std::shared_ptr<State> state, qint64 n, QUrl url) {
  PartOutcome outcome;
  outcome.number = n;
  try {
    outcome.etag = co_await uploadPart(state, n, url);
  } catch (...) {
    outcome.error = std::current_exception();
  }
  state->post(std::move(outcome));
}

QCoro::Task<QString> MultipartTransfer::uploadPart(std::shared_ptr<State> state, qint64 n,
                                                   QUrl url) {
  if (!Uploader::isUsableStorageURL(url))
    throw UploadFailure::server(QStringLiteral("Upload failed (no URL)."));
  const qint64 offset = (n - 1) * state->row.partSize;
  const qint64 length = partLength(n, state->row.partSize, state->in.fileSize);
  Connectivity& connectivity = Connectivity::shared();
  ProgressMeter& meter = *state->meter;
  for (int counter = 0;;) {
    if (state->cancelled) throw Cancelled();
    co_await connectivity.waitUntilOnline();
    // Checked again because the wait for the network can be long and another part may have failed
    // meanwhile.
    if (state->cancelled) throw Cancelled();
    // Taken just before sending, so a changed number afterwards shows that the path went down
    // during this attempt.
    const auto offlineBefore = connectivity.offlineReports();

    int status = 0;
    QByteArray etag;
    try {
      const http::Response answer = co_await state->uploader.storage().send(
          partRequest(url, state->in.file, offset, length, meter, n));
      status = answer.status;
      etag = headerValue(answer, "ETag");
    } catch (const http::TransferError& error) {
      // The bytes of a broken attempt no longer count, as the part is sent again from its start.
      meter.setInFlight(n, 0);
      // A dropped path is waited out without using an attempt, but only when the network was
      // reported down meanwhile; otherwise a server that drops connections would be retried
      // for ever.
      if (error.reason() == http::TransferError::Reason::connectionLost &&
          connectivity.offlineReports() != offlineBefore)
        continue;
    }
    if (status == 200 && !etag.isEmpty()) {
      meter.setInFlight(n, length);
      co_return QString::fromUtf8(etag);
    }
    if (status != 0) meter.setInFlight(n, 0);
    // Storage refuses a signed URL that has expired with this status, so a new one is fetched for
    // this part alone. The attempt still counts and backs off, which keeps a lasting refusal from
    // looping.
    if (status == 403) {
      std::vector<qint64> one(1, n);
      const auto fresh =
          co_await state->uploader.fetchPartURLs(state->in.client, state->row.uploadId, one);
      const auto found = fresh.find(n);
      if (found == fresh.end() || !Uploader::isUsableStorageURL(found->second))
        throw UploadFailure::server(QStringLiteral("Upload failed (no URL)."));
      url = found->second;
    } else if (status != 0 && status != 429 && status < 500) {
      // No answer, 429 and 500 upwards are retried. Other statuses such as 404, and a 200 without
      // an ETag, end the part at once.
      throw UploadFailure::server(QStringLiteral("Upload to storage failed (%1).").arg(status));
    }
    // The counter starts at 0, so the sixth counted failure gives up after five waits.
    if (counter == maxCountedRetries)
      throw UploadFailure::server(
          QStringLiteral("Upload keeps failing. Check your connection and try again."));
    // The waits are 1, 2, 4, 8 and 16 seconds, each with up to half a second of random extra so
    // that parallel parts do not retry in step, all multiplied by the back-off scale.
    const double seconds = double(1 << counter) + QRandomGenerator::global()->bounded(0.5);
    co_await QCoro::sleepFor(
        std::chrono::milliseconds(qint64(seconds * 1000.0 * state->uploader.hooks().backoffScale)));
    ++counter;
  }
}

QCoro::Task<UploadResult> MultipartTransfer::finish(std::shared_ptr<State> state) {
  Uploader& uploader = state->uploader;
  const QString& captureId = state->in.record.id;
  const auto stored = uploader.store().loadMultipart(captureId);
  const HistoryStore::PartETags etags = stored ? stored->second : HistoryStore::PartETags();
  // Completion needs an ETag for each part, so a gap in the store stops here before the server is
  // asked.
  if (etags.size() != state->row.partCount)
    throw UploadFailure::server(QStringLiteral("Some parts are missing."));
  const QString link =
      co_await uploader.complete(state->in.client, state->row.uploadId, Uploader::partList(etags));
  try {
    // The row goes only after the server has completed the upload; if complete() throws, the
    // stored ETags remain for a later resume. A failed delete is ignored because the link already
    // exists.
    uploader.store().deleteMultipart(captureId);
  } catch (const std::exception&) {
  }
  uploadLog().info(QStringLiteral("multipart: %1 bytes, %2 parts in %3 ms")
                       .arg(state->in.fileSize)
                       .arg(state->row.partCount)
                       .arg(monotonicMs() - state->in.startedMs));
  // With a poster, both the companion image and the thumbnail come from it; otherwise the
  // thumbnail is made from the uploaded file.
  if (state->in.poster) {
    co_await uploader.uploadCompanionImage(state->in.client, state->row.uploadId, *state->in.poster,
                                           false);
    co_await uploader.uploadThumbnail(state->in.client, state->row.uploadId, *state->in.poster);
  } else {
    co_await uploader.uploadThumbnail(state->in.client, state->row.uploadId, state->in.file);
  }
  co_return UploadResult(state->row.uploadId, link);
}

}  // namespace orvixel
