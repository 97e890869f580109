/*
 * Creates the editor's logger on the first call and returns that same instance afterwards.
 */
#include "Orvixel/editor/EditorLog.h"

#include "platform/log/Loggers.h"

namespace orvixel {

const Logger& editorLog() {
  static const Logger logger(kLogSubsystem, "editor");
  return logger;
}

}  // namespace orvixel
