/*
 * Ties each kind of capture error to one fixed message, which the constructor hands to the base
 * class as its description.
 */
#include "Orvixel/capture/CaptureError.h"

namespace orvixel {

CaptureError::CaptureError(Kind kind) : Error(describe(kind)), kind_(kind) {}

QString CaptureError::describe(Kind kind) {
  switch (kind) {
    case Kind::permissionMissing:
      return QStringLiteral("Orvixel doesn't have Screen Recording permission.");
    case Kind::displayNotFound:
      return QStringLiteral("That display isn't connected anymore.");
    case Kind::windowNotFound:
      return QStringLiteral("That window closed before it could be captured.");
  }
  // Only a value outside the enum gets here, and its message is empty.
  return {};
}

}  // namespace orvixel
