/*
 * Encodes the document and passes the JSON, the flattened picture and the document's scale to the
 * library, which does the storing.
 */
#include "Orvixel/editor/EditedCapture.h"

#include "Orvixel/editor/EditorJson.h"
#include "Orvixel/library/Library.h"

namespace orvixel {

CaptureRecord saveEditedCapture(const Library& library, const CaptureRecord& record,
                                const QImage& flattened, const EditorDocument& document) {
  const QJsonObject json = encodeDocument(document);
  return library.saveEditedCapture(record, flattened, json, document.scale);
}

}  // namespace orvixel
