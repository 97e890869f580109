#pragma once

#include "Orvixel/library/CaptureRecord.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace orvixel {

class Library;

// How an upload reports back to whoever started it. Any callback may be empty.
struct UploadCallbacks {
  std::function<void(const CaptureRecord&)> onRecord;
  std::function<void(std::optional<double>)> onUploadProgress;
  std::function<void(bool failed)> onFinish;
  std::function<void()> onLinkCopied;
};

// Uploads of captures to the cloud.
class CaptureUploads {
 public:
  virtual ~CaptureUploads() = default;
  virtual void uploadCapture(const CaptureRecord& record, UploadCallbacks callbacks) = 0;
  // Picks up the uploads a previous run left unfinished; called once at launch.
  virtual void resumePendingUploads() = 0;
};

// The editor window.
class CaptureEditor {
 public:
  virtual ~CaptureEditor() = default;
  virtual bool isAvailable() const = 0;
  virtual void openEditor(const CaptureRecord& record, const Library& library) = 0;
};

// Turns a movie into an animated GIF of its first `maxSeconds`. Throws an Error whose
// description is shown to the user.
class GifEncoder {
 public:
  virtual ~GifEncoder() = default;
  virtual QCoro::Task<> encodeGIF(QString source, QString destination, int fps, int width,
                                  double maxSeconds, bool optimize) = 0;
};

// The stand-ins used until the cloud, the editor and GIF making are connected: uploading and
// opening the editor only log that they are unavailable; GIF making throws that it is.
class UnavailableUploads : public CaptureUploads {
 public:
  void uploadCapture(const CaptureRecord& record, UploadCallbacks callbacks) override;
  void resumePendingUploads() override {}
};

class UnavailableEditor : public CaptureEditor {
 public:
  bool isAvailable() const override { return false; }
  void openEditor(const CaptureRecord& record, const Library& library) override;
};

class UnavailableGifEncoder : public GifEncoder {
 public:
  QCoro::Task<> encodeGIF(QString source, QString destination, int fps, int width,
                          double maxSeconds, bool optimize) override;
};

}  // namespace orvixel
