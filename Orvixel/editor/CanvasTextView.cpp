/*
 * Sets up a text field with no frame, margin, wrapping or scroll bars, so that only the text takes
 * up room, and hands Escape to a callback when one is set.
 */
#include "Orvixel/editor/CanvasTextView.h"

#include <QKeyEvent>

namespace orvixel {

CanvasTextView::CanvasTextView(QWidget* parent) : QTextEdit(parent) {
  setAcceptRichText(false);
  setFrameStyle(QFrame::NoFrame);
  setLineWrapMode(QTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setUndoRedoEnabled(true);
  document()->setDocumentMargin(0);
}

void CanvasTextView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && onEscape) {
    onEscape();
    return;
  }
  QTextEdit::keyPressEvent(event);
}

}  // namespace orvixel
