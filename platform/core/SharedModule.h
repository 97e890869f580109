#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace orvixel {

// A facility's implementation built as a shared module of its own, so that the large libraries
// it calls (movie codecs, text recognition) are mapped on first use and not at every launch.
struct SharedModule {
  void* entry = nullptr;  // the module's entry symbol; null when it could not be opened
  QString error;          // why it could not, for the log
};

// The folders a module is looked for in, in order: beside the executable, `../lib/orvixel` from
// it (the installed layout), then the build's output folder (tests and benchmarks run from
// folders of their own).
QStringList sharedModuleFolders();

// Opens the module `fileName` from the first of sharedModuleFolders() that holds it and resolves
// `entry` in it; a failure is logged. Every symbol is bound at once, so a module that cannot work
// fails here and not on a later call. The module stays loaded for the life of the process. Callers
// keep the result (see LazySharedModule), so a module is opened once however many threads ask.
SharedModule openSharedModule(const char* fileName, const char* entry);

// A module opened at most once, on first use or earlier on a pool thread when a caller expects
// to need it soon. Safe from any thread: a use while the early opening runs waits for that
// opening and never starts a second one. The outcome, failure included, is kept for good; a
// failure is reported by whoever uses the module, not by the early opening.
class LazySharedModule {
 public:
  using Opener = std::function<SharedModule()>;

  LazySharedModule(const char* fileName, const char* entry);
  // `opener` does the opening (tests count and slow it down).
  explicit LazySharedModule(Opener opener);

  // Opens the module unless that has been done; blocks while another thread opens it.
  const SharedModule& open() const;
  // Queues the opening on a pool thread and returns at once; later calls do nothing.
  void preload() const;

 private:
  struct State;
  // Shared with a queued opening, which may outlive this object at process exit.
  std::shared_ptr<State> state_;
};

}  // namespace orvixel
