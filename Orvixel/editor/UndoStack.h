#pragma once

#include <QObject>

#include <functional>
#include <vector>

namespace orvixel {

// An undo stack of recorded actions, without limit on levels. Everything registered while one
// event of the main loop is handled forms one step (the step closes when control returns to the
// loop); undoing a step runs its actions newest first, and whatever they register meanwhile
// becomes the matching redo step (and redoing registers the undo again). A registration outside
// undo and redo clears the redo steps. Main thread.
class UndoStack : public QObject {
  Q_OBJECT

 public:
  using Action = std::function<void()>;

  explicit UndoStack(QObject* parent = nullptr) : QObject(parent) {}

  void registerAction(Action action);
  void undo();
  void redo();
  bool canUndo() const { return !undo_.empty() || !open_.empty(); }
  bool canRedo() const { return !redo_.empty(); }
  bool isUndoing() const { return mode_ == Mode::undoing; }
  bool isRedoing() const { return mode_ == Mode::redoing; }
  // Steps, counting a step still open in the current event.
  int undoCount() const { return int(undo_.size()) + (open_.empty() ? 0 : 1); }
  int redoCount() const { return int(redo_.size()); }
  void removeAllActions();

 signals:
  void changed();

 private:
  using Step = std::vector<Action>;
  enum class Mode { normal, undoing, redoing };

  void closeOpenStep();
  void replay(std::vector<Step>& from, std::vector<Step>& to, Mode mode);

  std::vector<Step> undo_;
  std::vector<Step> redo_;
  Step open_;
  Step collecting_;
  bool closeScheduled_ = false;
  Mode mode_ = Mode::normal;
};

}  // namespace orvixel
