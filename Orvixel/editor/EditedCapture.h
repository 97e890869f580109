#pragma once

#include "Orvixel/editor/EditorDocument.h"
#include "Orvixel/library/CaptureRecord.h"

#include <QImage>

namespace orvixel {

class Library;

// Stores an edit of a capture in the library: the flattened picture, the document as JSON
// beside it, the unannotated image kept once. The document is encoded first, so a document that
// cannot be written (JsonEncodeError) leaves every file as it was; the library's own write
// errors pass through.
CaptureRecord saveEditedCapture(const Library& library, const CaptureRecord& record,
                                const QImage& flattened, const EditorDocument& document);

}  // namespace orvixel
