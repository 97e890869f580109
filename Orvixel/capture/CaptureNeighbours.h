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

// Uploads of captures to the cloud. The default only logs that uploading is unavailable.
class CaptureUploads {
 public:
  virtual ~CaptureUploads() = default;
  virtual void uploadCapture(const CaptureRecord& record, UploadCallbacks callbacks);
  // Picks up the uploads a previous run left unfinished; called once at launch.
  virtual void resumePendingUploads() {}
};

// The editor window. The default only logs that the editor is unavailable.
class CaptureEditor {
 public:
  virtual ~CaptureEditor() = default;
  virtual bool isAvailable() const { return false; }
  virtual void openEditor(const CaptureRecord& record, const Library& library);
};

// Turns a movie into an animated GIF of its first `maxSeconds`. Throws an Error whose
// description is shown to the user; the default throws that GIF making is unavailable.
class GifEncoder {
 public:
  virtual ~GifEncoder() = default;
  virtual QCoro::Task<> encodeGIF(QString source, QString destination, int fps, int width,
                                  double maxSeconds, bool optimize);
};

}  // namespace orvixel
