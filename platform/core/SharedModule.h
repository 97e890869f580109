#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace orvixel {

// A facility's implementation built as a shared module of its own, so that the large libraries
// it calls (movie codecs, text recognition) are mapped on first use and not at every launch.
struct SharedModule {
  void* entry = nullptr;   // the module's entry symbol; null when it could not be opened
  QString error;           // why it could not, for the log
  void* handle = nullptr;  // the loader's handle, for closeSharedModule(); null on failure
};

// The folders a module is looked for in, in order: beside the executable, `../lib/orvixel` from
// it (the installed layout), then the build's output folder (tests and benchmarks run from
// folders of their own).
QStringList sharedModuleFolders();

// Opens the module `fileName` from the first of sharedModuleFolders() that holds it and resolves
// `entry` in it; a failure is logged. Every symbol is bound at once, so a module that cannot work
// fails here and not on a later call. The module stays loaded until closeSharedModule(). Callers
// keep the result (see LazySharedModule), so a module is opened once however many threads ask.
SharedModule openSharedModule(const char* fileName, const char* entry);

// Lets go of a module openSharedModule() gave; the libraries only it pulled in are unmapped. No
// pointer into the module may be used afterwards. A failed opening is ignored.
void closeSharedModule(const SharedModule& module);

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

// A module opened on use and closed once it has gone unused for `idle`, so that the libraries it
// maps leave the process between bursts of work; the next use opens it again. Safe from any
// thread: a Use keeps the module open for as long as it lives, so it never closes under a caller,
// and a use while another thread opens it waits for that opening. The close is timed on the main
// thread's event loop; without an application object the module stays open. A failed opening is
// kept for good, so the failure is logged once and not on every use.
class IdleSharedModule {
  struct State;

 public:
  using Opener = std::function<SharedModule()>;
  using Closer = std::function<void(const SharedModule&)>;

  IdleSharedModule(const char* fileName, const char* entry, std::chrono::milliseconds idle);
  // `opener` and `closer` do the opening and closing (tests count them).
  IdleSharedModule(Opener opener, Closer closer, std::chrono::milliseconds idle);

  // The module held open; its entry is null when the module could not be opened.
  class Use {
   public:
    Use(Use&& other) noexcept;
    Use& operator=(Use&&) = delete;
    ~Use();
    void* entry() const { return entry_; }

   private:
    friend class IdleSharedModule;
    Use(std::shared_ptr<State> state, void* entry);
    std::shared_ptr<State> state_;
    void* entry_ = nullptr;
  };

  // Opens the module unless it is open, and holds it open until the Use ends.
  Use use() const;
  // Whether the module is open now (a failed opening counts as not open).
  bool isOpen() const;

 private:
  // Shared with a pending close, which may outlive this object at process exit.
  std::shared_ptr<State> state_;
};

}  // namespace orvixel
