/*
 * Answers for services that aren't connected: upload and editor requests are logged with the
 * record's id, and GIF making fails.
 */
#include "Orvixel/capture/CaptureNeighbours.h"

#include "platform/core/Error.h"
#include "platform/log/Loggers.h"

namespace orvixel {

void UnavailableUploads::uploadCapture(const CaptureRecord& record, UploadCallbacks) {
  uploadLog().info(
      QStringLiteral("upload of %1 unavailable: the cloud is not connected").arg(record.id));
}

void UnavailableEditor::openEditor(const CaptureRecord& record, const Library&) {
  captureLog().info(QStringLiteral("editor unavailable: %1 not opened").arg(record.id));
}

QCoro::Task<> UnavailableGifEncoder::encodeGIF(QString, QString, int, int, double, bool) {
  throw Error(QStringLiteral("GIF making isn't available in this version."));
  // Never reached, but it makes this a coroutine, so the error surfaces when the task is awaited.
  co_return;
}

}  // namespace orvixel
