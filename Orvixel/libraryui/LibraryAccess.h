#pragma once

#include "Orvixel/library/CaptureRecord.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orvixel {

// What the History window and the cards need of the capture library and its database. The real
// implementation sits over Library and HistoryStore; tests use an in-memory one.
class LibraryAccess {
 public:
  virtual ~LibraryAccess() = default;

  // Full path of the capture's file in the captures folder (which may no longer exist).
  virtual QString capturePath(const CaptureRecord& record) const = 0;
  // Full path of the capture's 256-pixel thumbnail.
  virtual QString thumbnailPath(const CaptureRecord& record) const = 0;
  // The name the capture carries when it leaves the library, without extension.
  virtual QString exportName(const CaptureRecord& record) const = 0;

  // Removes the capture file, its thumbnail and sidecars (missing files are no error), then the
  // history row; throws on a database failure.
  virtual void deleteCapture(const CaptureRecord& record) = 0;
  // Copies the capture into `folder` under its export name; throws on failure.
  virtual void exportCapture(const CaptureRecord& record, const QString& folder) = 0;

  // A live query of every capture (of `kind` when given), newest first. `onResult` gets the
  // current rows at once (or on the next turn) and the complete new rows after each committed
  // change, on the main thread; `onError` ends the observation. Dropping the returned handle
  // stops it.
  class Observation {
   public:
    virtual ~Observation() = default;
  };
  using Rows = QList<CaptureRecord>;
  virtual std::unique_ptr<Observation> observeRecent(std::optional<QString> kind,
                                                     std::function<void(Rows)> onResult,
                                                     std::function<void()> onError) = 0;
};

}  // namespace orvixel
