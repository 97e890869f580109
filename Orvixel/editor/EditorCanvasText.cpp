// Typing a text annotation in place: a text field over the annotation in its own font and colours,
// written back as one undo step when editing ends; a blank text removes its annotation.
#include "Orvixel/editor/AnnotationMeasure.h"
#include "Orvixel/editor/CanvasTextView.h"
#include "Orvixel/editor/EditorCanvas.h"
#include "Orvixel/editor/EditorModel.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QTimer>

namespace orvixel {

QTextEdit* EditorCanvas::textView() const {
  return textView_.data();
}

void EditorCanvas::beginTextEditing(const QUuid& id, bool isNew) {
  const Annotation* a = model_.doc().annotationWithID(id);
  const auto* text = a ? std::get_if<kind::Text>(&a->kind) : nullptr;
  if (!text) return;
  // Copied out because a and text point into the model's document, which must not be relied on
  // once the model is changed below.
  const Style style = a->style;
  const QPointF origin = text->origin;
  const QString string = text->string;
  // For a new text this is the document without the annotation, so leaving it blank ends with no
  // difference and no undo step.
  EditorDocument before = isNew && dragStartDoc_ ? *dragStartDoc_ : model_.doc();
  editingText_ = EditingText{id, std::move(before), isNew};
  drag_ = {};
  // The mouse release that follows must not record a change as well; endTextEditing does that from
  // editingText_.
  dragStartDoc_.reset();
  model_.setSelection(id);
  model_.setIsEditingText(true);

  const double m = std::max(zoom_->magnification(), 0.01);
  auto* view = new CanvasTextView(this);
  const bool background = style.textBackground != TextBackground::none;
  QPalette colors = view->palette();
  const QColor fill = style.color.toColor();
  colors.setColor(QPalette::Base, background && fill.isValid() ? fill : QColor(Qt::transparent));
  view->viewport()->setAutoFillBackground(background);
  view->setAutoFillBackground(false);
  const TextAttributes attributes = textAttributes(style, m);
  colors.setColor(QPalette::Text, attributes.color);
  view->setPalette(colors);
  view->setFont(attributes.font);
  view->setPlainText(string);
  view->onEscape = [this] { endTextEditing(); };
  // Connected after the text is filled in, so the first fit is the explicit call below, once the
  // geometry and textView_ are set.
  connect(view, &QTextEdit::textChanged, this, [this] { fitTextView(); });

  const QRectF at = widgetRect(QRectF(origin, QSizeF(0, 0)));
  view->setGeometry(
      QRect(at.topLeft().toPoint(), QSize(20, int(std::ceil(style.fontSize * 1.3 * m)))));
  textView_ = view;
  fitTextView();
  view->show();
  view->setFocus(Qt::OtherFocusReason);
  view->selectAll();
  update();
}

// The width follows the text in both directions, from 20 up: an ideal width of 31.2 gives 32 + 4 =
// 36. The height only grows, since its current value is the lower limit.
void EditorCanvas::fitTextView() {
  if (!textView_) return;
  QTextDocument* doc = textView_->document();
  const QSizeF used = doc->documentLayout()->documentSize();
  const int width = std::max(20, int(std::ceil(doc->idealWidth())) + 4);
  const int height = std::max(textView_->height(), int(std::ceil(used.height())));
  textView_->resize(width, height);
}

void EditorCanvas::endTextEditing() {
  if (!textView_ || !editingText_) return;
  QString text = textView_->toPlainText();
  if (text.trimmed().isEmpty()) text.clear();
  const EditingText editing = *editingText_;
  CanvasTextView* view = textView_;
  // Both members are cleared before anything else happens, so a nested call, such as one from a
  // focus or activation change, returns at the guard.
  textView_ = nullptr;
  editingText_.reset();
  view->hide();
  // Escape calls this from within the view itself, so the view has to outlive the call.
  view->deleteLater();
  model_.setIsEditingText(false);
  commitText(editing.id, text);
  if (!(editing.before == model_.doc())) {
    const EditorDocument after = model_.doc();
    // Back to the old document first, so that insertion, typing or removal is applied as one
    // change.
    model_.setDoc(editing.before);
    model_.applyDocument(after, editing.before);
  }
  setFocus(Qt::OtherFocusReason);
  update();
}

// Empty text removes the annotation. An id that is gone or belongs to another kind leaves the
// document alone.
void EditorCanvas::commitText(const QUuid& id, const QString& text) {
  EditorDocument next = model_.doc();
  auto it = std::find_if(next.annotations.begin(), next.annotations.end(),
                         [&](const Annotation& a) { return a.id == id; });
  if (it == next.annotations.end()) return;
  auto* kind = std::get_if<kind::Text>(&it->kind);
  if (!kind) return;
  if (text.isEmpty())
    next.annotations.erase(it);
  else
    kind->string = text;
  model_.setDoc(next);
}

// The window losing activation (another application, or another window of ours) ends typing.
void EditorCanvas::changeEvent(QEvent* event) {
  // Qt sends this event on gaining activation too, hence the second test.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) endTextEditing();
  QWidget::changeEvent(event);
}

}  // namespace orvixel
