/*
 * Builds backdrop edits as changed copies of the model's document. Discrete edits pass the copy to
 * applyDocument together with the document before it, and only when the two differ. During a
 * slider drag the copies go through setDoc instead, and endBackdropDrag turns the whole drag into
 * one applyDocument at its end. Preset edits load the stored presets, change them and save them
 * again.
 */
#include "Orvixel/editor-window/BackdropEdits.h"

#include "Orvixel/editor/EditorModel.h"

namespace orvixel {
namespace {

void applyIfChanged(EditorModel& model, const EditorDocument& next) {
  if (!(next == model.doc())) model.applyDocument(next, model.doc());
}

bool isBlank(QChar c) {
  return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

}  // namespace

Backdrop shownBackdrop(const EditorDocument& document) {
  return document.backdrop.value_or(Backdrop{});
}

void updateBackdrop(EditorModel& model, const std::function<void(Backdrop&)>& change) {
  EditorDocument next = model.doc();
  Backdrop backdrop = shownBackdrop(next);
  change(backdrop);
  next.backdrop = backdrop;
  applyIfChanged(model, next);
}

void removeBackdrop(EditorModel& model) {
  EditorDocument next = model.doc();
  next.backdrop.reset();
  applyIfChanged(model, next);
}

void applyBackdrop(EditorModel& model, const Backdrop& backdrop) {
  EditorDocument next = model.doc();
  next.backdrop = backdrop;
  applyIfChanged(model, next);
}

void writeBackdropLive(EditorModel& model, const std::function<void(Backdrop&)>& change) {
  EditorDocument next = model.doc();
  Backdrop backdrop = shownBackdrop(next);
  change(backdrop);
  next.backdrop = backdrop;
  model.setDoc(next);
}

void endBackdropDrag(EditorModel& model, const EditorDocument& start) {
  if (start == model.doc()) return;
  // Copied before setDoc puts the start back, which would otherwise lose the drag's result.
  const EditorDocument end = model.doc();
  model.setDoc(start);
  model.applyDocument(end, start);
}

QString presetName(const QString& typed) {
  // For a space, "a b" and a tab, first stops at 1 and last at 4, so mid(1, 3) gives "a b"; blanks
  // alone give an empty string.
  qsizetype first = 0, last = typed.size();
  while (first < last && isBlank(typed[first])) ++first;
  while (last > first && isBlank(typed[last - 1])) --last;
  return typed.mid(first, last - first);
}

BackdropPresets savePreset(const QString& name, const Backdrop& backdrop) {
  BackdropPresets presets = loadBackdropPresets();
  presets[name] = backdrop;
  saveBackdropPresets(presets);
  return presets;
}

BackdropPresets deletePreset(const QString& name) {
  BackdropPresets presets = loadBackdropPresets();
  presets.erase(name);
  saveBackdropPresets(presets);
  return presets;
}

}  // namespace orvixel
