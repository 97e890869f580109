#pragma once

#include "Orvixel/editor/EditorDocument.h"
#include "Orvixel/editor/EffectCache.h"
#include "Orvixel/editor/Tool.h"
#include "Orvixel/editor/UndoStack.h"
#include "platform/core/Observable.h"

#include <QImage>
#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

namespace orvixel {

// The observable state of editing one document: the document and its base image, tool,
// selection, crop and zoom state, status line and the undo stack. Every undoable change goes
// through applyDocument, which records both whole documents; live gestures assign the document
// with setDoc and register one step at their end. Main thread only.
class EditorModel : public QObject {
  Q_OBJECT

 public:
  enum class ZoomCommand { fit, actual, zoomIn, zoomOut };

  EditorModel(EditorDocument doc, QImage base, QString recordID, QObject* parent = nullptr);

  const EditorDocument& doc() const { return doc_; }
  // No undo step: live gestures and text editing. Observers hear only of a different document;
  // onChange runs in every case.
  void setDoc(const EditorDocument& doc);
  const QImage& base() const { return base_; }
  const QString& recordID() const { return recordID_; }

  Tool tool() const { return tool_; }
  void setTool(Tool tool);
  const std::optional<QUuid>& selection() const { return selection_; }
  void setSelection(const std::optional<QUuid>& selection);
  bool showBackdropPanel() const { return showBackdropPanel_; }
  // Also remembers the choice for the next editor.
  void setShowBackdropPanel(bool show);

  ORVIXEL_OBSERVABLE(std::optional<double>, cropAspect, assignCropAspect, std::nullopt)
  ORVIXEL_OBSERVABLE(bool, isEditingText, setIsEditingText, false)
  ORVIXEL_OBSERVABLE(std::optional<QString>, status, setStatus, std::nullopt)
  ORVIXEL_OBSERVABLE(double, magnification, setMagnification, 1.0)
  ORVIXEL_OBSERVABLE(int, styleVersion, setStyleVersion, 0)

 public:
  UndoStack& undo() { return undo_; }
  EffectCache& effects() { return effects_; }
  const EditorDocument& savedDoc() const { return savedDoc_; }
  void setSavedDoc(const EditorDocument& doc) { savedDoc_ = doc; }

  std::function<void()> onChange;
  std::function<void(ZoomCommand)> zoom;
  std::function<void()> onEndTextEditing;

  // The one way to make an undoable change: `before` is what an undo brings back.
  void applyDocument(const EditorDocument& next, const EditorDocument& before);
  void deleteSelection();
  void duplicateSelection();
  void nudgeSelection(double dx, double dy);
  // Places a picture stored as `file` in the attachments folder, centred in the visible area and
  // at most half its width and height, and selects it.
  void addImageAnnotation(const QString& file, double pixelWidth, double pixelHeight,
                          double imageScale);
  // Holds the crop to a width-to-height ratio (absent: free), shrinking it toward its top-left.
  void setCropAspect(std::optional<double> aspect);
  // Restores the crop from before the crop tool was chosen, and goes back to select.
  void cancelCrop();
  // Applies the style to the selection and remembers it for that annotation's tool.
  void setStyle(const Style& style);
  // Takes a new base image during inline annotation; annotations move by (dx, dy) to keep their
  // place on screen, and the undo history and effect memo start over.
  void rebase(const QImage& image, double dx, double dy);

  Style currentStyle() const;
  Tool styleTool() const;
  std::optional<Annotation> annotationWithID(const QUuid& id) const;

 signals:
  void docChanged();
  void baseChanged();
  void toolChanged(Tool tool);
  void selectionChanged();
  void showBackdropPanelChanged(bool show);
  void cropAspectChanged(std::optional<double> aspect);
  void isEditingTextChanged(bool editing);
  void statusChanged(std::optional<QString> status);
  void magnificationChanged(double magnification);
  void styleVersionChanged(int version);

 private:
  void toolDidChange(Tool previous);
  void applyIfChanged(const EditorDocument& next);
  const Annotation* selectedAnnotation() const;
  void notifyChange();

  EditorDocument doc_;
  QImage base_;
  QString recordID_;
  Tool tool_ = Tool::arrow;
  std::optional<QUuid> selection_;
  bool showBackdropPanel_ = false;
  UndoStack undo_;
  EffectCache effects_;
  // The crop when the crop tool was chosen (itself possibly absent); absent outside crop.
  std::optional<std::optional<QRectF>> cropBeforeTool_;
  EditorDocument savedDoc_;
};

}  // namespace orvixel
