/*
 * Gathers registered actions into steps and moves the steps between two stacks. A registration
 * joins the open step, which a queued call closes; undo and redo close it early and replay the
 * newest step, whose own registrations form the opposite step.
 */
#include "Orvixel/editor/UndoStack.h"

#include <QMetaObject>

namespace orvixel {

void UndoStack::registerAction(Action action) {
  if (mode_ != Mode::normal) {
    collecting_.push_back(std::move(action));
    return;
  }
  redo_.clear();
  open_.push_back(std::move(action));
  if (!closeScheduled_) {
    closeScheduled_ = true;
    QMetaObject::invokeMethod(this, &UndoStack::closeOpenStep, Qt::QueuedConnection);
  }
  emit changed();
}

void UndoStack::closeOpenStep() {
  // The queued call can arrive after undo or redo has closed the step.
  closeScheduled_ = false;
  if (open_.empty()) return;
  undo_.push_back(std::move(open_));
  open_.clear();
}

void UndoStack::replay(std::vector<Step>& from, std::vector<Step>& to, Mode mode) {
  // An undo or redo requested by an action during a replay does nothing here.
  if (from.empty() || mode_ != Mode::normal) return;
  Step step = std::move(from.back());
  from.pop_back();
  mode_ = mode;
  collecting_.clear();
  for (auto it = step.rbegin(); it != step.rend(); ++it) (*it)();
  mode_ = Mode::normal;
  if (!collecting_.empty()) to.push_back(std::move(collecting_));
  collecting_.clear();
  emit changed();
}

void UndoStack::undo() {
  closeOpenStep();
  replay(undo_, redo_, Mode::undoing);
}

void UndoStack::redo() {
  closeOpenStep();
  replay(redo_, undo_, Mode::redoing);
}

void UndoStack::removeAllActions() {
  undo_.clear();
  redo_.clear();
  open_.clear();
  collecting_.clear();
  emit changed();
}

}  // namespace orvixel
