#pragma once

#include <QString>
#include <QStringList>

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
// keep the result (a function-local static), so a module is opened once however many threads ask.
SharedModule openSharedModule(const char* fileName, const char* entry);

}  // namespace orvixel
