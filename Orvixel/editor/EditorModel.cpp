/*
 * Keeps the state of one editing session and changes it through setters that emit a signal only
 * when a value really differs. Undoable edits share one path: copy doc_, alter the copy and give
 * it to applyIfChanged, which passes the old and new documents to applyDocument. That registers
 * the reverse step and installs the new document through setDoc. Live changes call setDoc directly
 * and leave no step. A rebase also skips the undo path and drops the recorded history, because its
 * steps would belong to the old image.
 */
#include "Orvixel/editor/EditorModel.h"

#include "Orvixel/core/Prefs.h"
#include "Orvixel/editor/ToolStyle.h"
#include "platform/defaults/Defaults.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace orvixel {
namespace {

// The model is main-thread state without locks; a call from elsewhere is a programming error.
void requireMainThread() {
  // Without an application object there is no main thread to compare with, so the check passes.
  if (auto* app = QCoreApplication::instance(); app && QThread::currentThread() != app->thread())
    qFatal("EditorModel used off the main thread");
}

}  // namespace

// savedDoc_ copies doc_ rather than the parameter, which has been moved from by then. This relies
// on doc_ being declared before savedDoc_ in the class.
EditorModel::EditorModel(EditorDocument doc, QImage base, QString recordID, QObject* parent)
    : QObject(parent),
      doc_(std::move(doc)),
      base_(std::move(base)),
      recordID_(std::move(recordID)),
      savedDoc_(doc_) {
  requireMainThread();
  // The stored panel state counts only when remembering is switched on, while setShowBackdropPanel
  // stores it in either case.
  if (defaults().boolValue(QLatin1String(key::annRememberBackground)))
    showBackdropPanel_ = defaults().boolValue(QLatin1String(key::annBackgroundOpen));
}

void EditorModel::notifyChange() {
  if (onChange) onChange();
}

void EditorModel::setDoc(const EditorDocument& doc) {
  requireMainThread();
  if (!(doc_ == doc)) {
    doc_ = doc;
    emit docChanged();
  }
  notifyChange();
}

void EditorModel::setTool(Tool tool) {
  requireMainThread();
  const Tool previous = tool_;
  if (tool_ != tool) {
    tool_ = tool;
    emit toolChanged(tool);
  }
  toolDidChange(previous);
}

// Runs even when the same tool is chosen again, so the steps here must bear repeating.
void EditorModel::toolDidChange(Tool previous) {
  // The check on the previous tool keeps the first snapshot when crop is chosen again, so that a
  // cancel goes back to the crop from before the whole run.
  if (tool_ == Tool::crop && previous != Tool::crop) cropBeforeTool_ = doc_.crop;
  if (tool_ != Tool::crop) cropBeforeTool_.reset();
  if (tool_ != Tool::select) setSelection(std::nullopt);
  notifyChange();
}

void EditorModel::setSelection(const std::optional<QUuid>& selection) {
  requireMainThread();
  if (selection_ != selection) {
    selection_ = selection;
    emit selectionChanged();
  }
  notifyChange();
}

void EditorModel::setShowBackdropPanel(bool show) {
  requireMainThread();
  if (showBackdropPanel_ != show) {
    showBackdropPanel_ = show;
    emit showBackdropPanelChanged(show);
  }
  defaults().setValue(QLatin1String(key::annBackgroundOpen), show);
}

void EditorModel::applyDocument(const EditorDocument& next, const EditorDocument& before) {
  requireMainThread();
  // The step calls this method with the two documents swapped, so running it registers the
  // opposite step in turn.
  undo_.registerAction([this, before, next] { applyDocument(before, next); });
  setDoc(next);
  // Undoing an addition, for instance, removes the selected annotation; its id must not stay
  // selected.
  if (selection_ && !doc_.annotationWithID(*selection_)) setSelection(std::nullopt);
}

// Comparing first keeps edits without effect from leaving empty undo steps.
void EditorModel::applyIfChanged(const EditorDocument& next) {
  if (!(next == doc_)) applyDocument(next, doc_);
}

// The pointer refers to the current document, so use it before doc_ is replaced; annotationWithID
// returns a copy instead.
const Annotation* EditorModel::selectedAnnotation() const {
  return selection_ ? doc_.annotationWithID(*selection_) : nullptr;
}

std::optional<Annotation> EditorModel::annotationWithID(const QUuid& id) const {
  if (const Annotation* a = doc_.annotationWithID(id)) return *a;
  return std::nullopt;
}

void EditorModel::deleteSelection() {
  requireMainThread();
  if (!selection_) return;
  EditorDocument next = doc_;
  std::erase_if(next.annotations, [&](const Annotation& a) { return a.id == *selection_; });
  applyIfChanged(next);
  // applyDocument has normally dropped the selection by now. This also clears an id that matched
  // no annotation, where nothing was applied.
  setSelection(std::nullopt);
}

void EditorModel::duplicateSelection() {
  requireMainThread();
  const Annotation* selected = selectedAnnotation();
  if (!selected) return;
  // The offset grows with the document's scale: at scale 2 the copy lands 20 units away on both
  // axes.
  Annotation copy = translated(*selected, 10 * doc_.scale, 10 * doc_.scale);
  copy.id = QUuid::createUuid();
  EditorDocument next = doc_;
  next.annotations.push_back(copy);
  applyIfChanged(next);
  // The copy must be in the document first, as applyDocument would drop a selection it cannot find
  // there.
  setSelection(copy.id);
}

void EditorModel::nudgeSelection(double dx, double dy) {
  requireMainThread();
  if (!selection_) return;
  EditorDocument next = doc_;
  for (Annotation& a : next.annotations) {
    if (a.id != *selection_) continue;
    a = translated(a, dx, dy);
    break;
  }
  applyIfChanged(next);
}

void EditorModel::addImageAnnotation(const QString& file, double pixelWidth, double pixelHeight,
                                     double imageScale) {
  requireMainThread();
  // Converts the picture's pixels to document units through both scales, so imageScale must not be
  // zero. An 800 by 400 picture at imageScale 2 becomes 400 by 200 in a document of scale 1.
  const double naturalW = pixelWidth / imageScale * doc_.scale;
  const double naturalH = pixelHeight / imageScale * doc_.scale;
  const QRectF area = doc_.sourceRect();
  // The leading 1.0 prevents enlarging. In a 600 by 1000 area, that 400 by 200 picture gets min(1,
  // 0.75, 2.5) = 0.75 and ends up 300 by 150.
  const double f = std::min({1.0, area.width() * 0.5 / naturalW, area.height() * 0.5 / naturalH});
  const QSizeF size(naturalW * f, naturalH * f);
  const QRectF rect(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
  // A fixed style, not the one remembered for select.
  const Annotation added{QUuid::createUuid(), kind::Image{rect, file}, Style{}};
  EditorDocument next = doc_;
  next.annotations.push_back(added);
  applyIfChanged(next);
  setTool(Tool::select);
  setSelection(added.id);
}

void EditorModel::setCropAspect(std::optional<double> aspect) {
  requireMainThread();
  assignCropAspect(aspect);
  if (!aspect) return;
  const QRectF r = doc_.sourceRect();
  QSizeF size = r.size();
  if (r.height() > 0) {
    // An area too wide for the ratio keeps its height, otherwise its width. From 1600 by 900, a
    // ratio of 1 gives 900 by 900 and a ratio of 2 gives 1600 by 800.
    size = r.width() / r.height() > *aspect ? QSizeF(r.height() * *aspect, r.height())
                                            : QSizeF(r.width(), r.width() / *aspect);
  }
  EditorDocument next = doc_;
  if (size.width() == 0 || size.height() == 0)
    next.crop.reset();
  else
    next.crop = QRectF(r.topLeft(), size);
  applyIfChanged(next);
}

void EditorModel::cancelCrop() {
  requireMainThread();
  if (cropBeforeTool_) {
    EditorDocument next = doc_;
    // The stored crop may itself be absent, which removes the crop. It must be read before setTool
    // below, which resets cropBeforeTool_.
    next.crop = *cropBeforeTool_;
    applyIfChanged(next);
  }
  setTool(Tool::select);
}

void EditorModel::setStyle(const Style& style) {
  requireMainThread();
  const Annotation* selected = selectedAnnotation();
  saveToolStyle(style, selected ? toolForKind(selected->kind) : tool_);
  // Raising the version tells style observers to read again even when nothing is selected and the
  // document stays the same.
  setStyleVersion(styleVersion() + 1);
  if (selection_) {
    EditorDocument next = doc_;
    for (Annotation& a : next.annotations) {
      if (a.id != *selection_) continue;
      a.style = style;
      break;
    }
    applyIfChanged(next);
  }
  notifyChange();
}

Style EditorModel::currentStyle() const {
  if (const Annotation* selected = selectedAnnotation()) return selected->style;
  return loadToolStyle(tool_);
}

Tool EditorModel::styleTool() const {
  const Annotation* selected = selectedAnnotation();
  return selected ? toolForKind(selected->kind) : tool_;
}

void EditorModel::rebase(const QImage& image, double dx, double dy) {
  requireMainThread();
  EditorDocument next = doc_;
  for (Annotation& a : next.annotations) a = translated(a, dx, dy);
  next.pixelSize = QSizeF(image.width(), image.height());
  // The cache key identifies the pixel data, so passing the same image again emits no signal.
  if (base_.cacheKey() != image.cacheKey()) {
    base_ = image;
    emit baseChanged();
  }
  effects_.clear();
  // Recorded steps hold whole documents with the old positions and pixel size, which would not fit
  // the new base.
  undo_.removeAllActions();
  setSelection(std::nullopt);
  setDoc(next);
  // The moved document becomes the saved one, so the shift itself does not show up as a difference
  // between the two.
  savedDoc_ = doc_;
}

}  // namespace orvixel
