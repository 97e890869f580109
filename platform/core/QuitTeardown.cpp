#include "platform/core/QuitTeardown.h"

#include <QCoreApplication>
#include <QPointer>

#include <mutex>
#include <utility>
#include <vector>

namespace orvixel {
namespace {

struct Step {
  QString name;
  std::function<void()> end;
};

struct Registry {
  std::mutex mutex;
  std::vector<Step> steps;
  QPointer<QCoreApplication> hooked;  // the application whose quit runs the steps
  bool postRoutineAdded = false;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: steps may enlist during exit
  return *r;
}

void runFromPostRoutine() {
  {
    std::lock_guard lock(registry().mutex);
    registry().postRoutineAdded = false;
  }
  QuitTeardown::run();
}

// Called with the registry locked.
void hookApplication(Registry& r) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!r.postRoutineAdded) {
    // The application's post routines run first thing in its destructor, while the connection
    // to the window system is still open.
    qAddPostRoutine(&runFromPostRoutine);
    r.postRoutineAdded = true;
  }
  if (!app || r.hooked == app) return;
  r.hooked = app;
  QObject::connect(app, &QCoreApplication::aboutToQuit, app, &QuitTeardown::run);
}

void eraseName(std::vector<Step>& steps, const QString& name) {
  std::erase_if(steps, [&](const Step& s) { return s.name == name; });
}

}  // namespace

void QuitTeardown::enlist(const QString& name, std::function<void()> end) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  eraseName(r.steps, name);
  r.steps.push_back({name, std::move(end)});
  hookApplication(r);
}

void QuitTeardown::withdraw(const QString& name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  eraseName(r.steps, name);
}

void QuitTeardown::run() {
  Registry& r = registry();
  // One step at a time and unlocked while it runs: a step may enlist or withdraw.
  for (;;) {
    Step step;
    {
      std::lock_guard lock(r.mutex);
      if (r.steps.empty()) return;
      step = std::move(r.steps.back());
      r.steps.pop_back();
    }
    step.end();
  }
}

QStringList QuitTeardown::names() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  QStringList out;
  for (const Step& s : r.steps) out << s.name;
  return out;
}

}  // namespace orvixel
