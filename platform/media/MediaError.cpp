/*
 * Chooses the sentence shown for each kind of media failure and passes it to the Error base, so an
 * error built from its kind alone still has a description.
 */
#include "platform/media/MediaError.h"

namespace orvixel {

MediaError::MediaError(Kind kind) : Error(describe(kind)), kind_(kind) {}

QString MediaError::describe(Kind kind) {
  switch (kind) {
    case Kind::fileReadUnknown:
      return QStringLiteral("The file couldn't be opened.");
    case Kind::fileReadCorruptFile:
      return QStringLiteral("The file couldn't be opened because it isn't in the correct format.");
    case Kind::fileWriteUnknown:
      return QStringLiteral("The file couldn't be saved.");
    case Kind::other:
      break;
  }
  return QStringLiteral("The media operation failed.");
}

}  // namespace orvixel
