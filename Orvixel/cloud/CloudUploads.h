#pragma once

#include "Orvixel/capture/CaptureNeighbours.h"
#include "Orvixel/cloud/Uploader.h"

#include <QCoroTask>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orvixel {

class Library;

// The upload side of the capture controller: which file goes up (the capture, or a smaller JPEG
// copy of an opaque PNG), the row's upload state, the share link on the clipboard, and the
// reactions to failures (quota alert, sign-in then retry, failed mark and log line). One upload
// per capture runs at a time. Main thread.
class CloudUploads : public CaptureUploads {
 public:
  struct Hooks {
    Hooks() = default;
    // The name prompt before an upload; none when cancelled.
    std::function<std::optional<QString>(const QString& currentName)> askName;
    // Starts the browser sign-in; `completion` runs once a sign-in succeeded.
    std::function<void(std::function<void()> completion)> startSignIn;
    std::function<void(const QString& link)> notifyLinkCopied;
    std::function<void(qint64 used, qint64 limit)> showQuotaAlert;
    // The upload engine's own hooks; its link-at-start copy is filled in here.
    Uploader::Hooks uploader;
  };

  CloudUploads(Library& library, Hooks hooks);
  ~CloudUploads() override;

  void uploadCapture(const CaptureRecord& record, UploadCallbacks callbacks) override;
  void resumePendingUploads() override;

  // The base share links start with: the remembered one, else that of the newest uploaded
  // capture; none when neither is known.
  std::optional<QString> shareBaseURL() const;
  void copyLinkAtStart(const QString& slug) const;
  // A smaller JPEG copy of an opaque PNG in the temporary folder, or none. Any thread.
  static std::optional<QString> makeOptimizedCopy(const QString& file);
  static bool isOpaqueImage(const QImage& image);

  Uploader& uploader() { return *uploader_; }

 private:
  QCoro::Task<> run(CaptureRecord record, std::optional<QString> title, UploadCallbacks callbacks);
  void succeeded(CaptureRecord record, const UploadResult& result,
                 const UploadCallbacks& callbacks);
  void failed(CaptureRecord record, std::exception_ptr error, const UploadCallbacks& callbacks);
  void writeState(const CaptureRecord& record) const;

  Library& library_;
  Hooks hooks_;
  std::unique_ptr<Uploader> uploader_;
};

// The link without its last path component and without "/" at either end; none when it is not
// an absolute URL.
std::optional<QString> shareBaseOf(const QString& link);

}  // namespace orvixel
