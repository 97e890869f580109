/*
 * Turns a caught exception into text for the user; a null pointer gives an empty string, and
 * exceptions outside std::exception a fixed text.
 */
#include "platform/core/Error.h"

namespace orvixel {

QString describeError(const std::exception& error) {
  if (auto* ours = dynamic_cast<const Error*>(&error)) return ours->description();
  return QString::fromLocal8Bit(error.what());
}

QString describeError(std::exception_ptr error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return describeError(e);
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

}  // namespace orvixel
