#pragma once

#include "Orvixel/libraryui/LibraryAccess.h"

namespace orvixel::test {

// A library whose capture files live in `folder`; every capture leaves it under its title, or a
// fixed formatted name when it has none.
class FolderLibrary : public LibraryAccess {
 public:
  static constexpr const char* kExportName = "Orvixel 2025-01-31 at 14.05.09";

  QString folder;
  QString capturePath(const CaptureRecord& r) const override { return folder + "/" + r.fileName; }
  QString thumbnailPath(const CaptureRecord&) const override { return {}; }
  QString exportName(const CaptureRecord& r) const override {
    return r.title.value_or(kExportName);
  }
  void deleteCapture(const CaptureRecord&) override {}
  void exportCapture(const CaptureRecord&, const QString&) override {}
  std::unique_ptr<Observation> observeRecent(std::optional<QString>, std::function<void(Rows)>,
                                             std::function<void()>) override {
    return nullptr;
  }
};

}  // namespace orvixel::test
