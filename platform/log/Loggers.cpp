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

const Logger& platformLog() {
  static const Logger logger(kLogSubsystem, "platform");
  return logger;
}

}  // namespace orvixel
