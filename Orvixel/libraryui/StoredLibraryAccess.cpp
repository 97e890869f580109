/*
 * Serves captures and their records to the card and history views by forwarding each request to
 * the library. Live lists take a longer path: observeRecent starts a query on the library's store
 * and wraps it in an observation object, which passes new rows to onResult and failures to onError
 * for as long as the caller keeps it.
 */
#include "Orvixel/libraryui/StoredLibraryAccess.h"

#include "Orvixel/library/Library.h"

#include <QCoreApplication>

namespace orvixel {
namespace {

class StoreObservation : public LibraryAccess::Observation {
 public:
  StoreObservation(std::unique_ptr<HistoryStore::RecordsObservation> observed,
                   std::function<void(LibraryAccess::Rows)> onResult, std::function<void()> onError)
      : query_(std::move(observed)) {
    auto* query = query_.get();
    // The lambda may hold the raw query pointer because the query is also the sender: once it is
    // destroyed, the connection is gone too.
    QObject::connect(query, &db::Observation::updated, query,
                     [query, onResult] { onResult(query->value()); });
    // The error handler may drop this observation and with it the query, so it runs later, from
    // the application object, and only while the observation still exists.
    std::weak_ptr<bool> alive = alive_;
    QObject::connect(
        query, &db::Observation::failed, qApp,
        [alive, onError](const QString&) {
          if (alive.lock()) onError();
        },
        Qt::QueuedConnection);
  }

 private:
  // The value is never read, only its lifetime counts. This is the one lasting strong reference,
  // so the handler's weak pointer expires with the observation, and a failure already queued by
  // then is dropped without calling onError.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<HistoryStore::RecordsObservation> query_;
};

}  // namespace

QString StoredLibraryAccess::capturePath(const CaptureRecord& record) const {
  return library_.captureFilePath(record);
}

QString StoredLibraryAccess::thumbnailPath(const CaptureRecord& record) const {
  return library_.thumbnailPath(record.id);
}

QString StoredLibraryAccess::exportName(const CaptureRecord& record) const {
  return library_.exportName(record);
}

void StoredLibraryAccess::deleteCapture(const CaptureRecord& record) {
  library_.deleteCapture(record);
}

void StoredLibraryAccess::exportCapture(const CaptureRecord& record, const QString& folder) {
  library_.exportCapture(record, folder);
}

std::unique_ptr<LibraryAccess::Observation> StoredLibraryAccess::observeRecent(
    std::optional<QString> kind, std::function<void(Rows)> onResult,
    std::function<void()> onError) {
  return std::make_unique<StoreObservation>(library_.store().observeRecent(kind),
                                            std::move(onResult), std::move(onError));
}

}  // namespace orvixel
