#include "platform/log/Loggers.h"

namespace orvixel {

const Logger& captureLog() {
  static const Logger logger(kLogSubsystem, "capture");
  return logger;
}

const Logger& uploadLog() {
  static const Logger logger(kLogSubsystem, "upload");
  return logger;
}

const Logger& libraryLog() {
  static const Logger logger(kLogSubsystem, "library");
  return logger;
}

}  // namespace orvixel
