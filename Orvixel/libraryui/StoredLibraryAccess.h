/*
 * Implements the LibraryAccess interface on top of a Library, adding no state of its own beyond a
 * reference to it, so the library must outlive this object.
 */
#pragma once

#include "Orvixel/libraryui/LibraryAccess.h"

namespace orvixel {

class Library;

// The History window's and the cards' view of the real library and its history database.
class StoredLibraryAccess : public LibraryAccess {
 public:
  explicit StoredLibraryAccess(const Library& library) : library_(library) {}

  QString capturePath(const CaptureRecord& record) const override;
  QString thumbnailPath(const CaptureRecord& record) const override;
  QString exportName(const CaptureRecord& record) const override;
  void deleteCapture(const CaptureRecord& record) override;
  void exportCapture(const CaptureRecord& record, const QString& folder) override;
  std::unique_ptr<Observation> observeRecent(std::optional<QString> kind,
                                             std::function<void(Rows)> onResult,
                                             std::function<void()> onError) override;

 private:
  // Const, so every Library method called through it has to be const as well, including the ones
  // that delete and export.
  const Library& library_;
};

}  // namespace orvixel
