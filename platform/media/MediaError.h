#pragma once

#include "platform/core/Error.h"

namespace orvixel {

// A failed read or write of a media file. The kinds stand for the platform's generic file errors
// where the media library gives no description of its own. Header-only: the media module throws
// it too.
class MediaError : public Error {
 public:
  enum class Kind { fileReadUnknown, fileReadCorruptFile, fileWriteUnknown, other };

  explicit MediaError(Kind kind) : Error(describe(kind)), kind_(kind) {}
  MediaError(Kind kind, QString description) : Error(std::move(description)), kind_(kind) {}

  Kind kind() const { return kind_; }
  static QString describe(Kind kind) {
    switch (kind) {
      case Kind::fileReadUnknown:
        return QStringLiteral("The file couldn't be opened.");
      case Kind::fileReadCorruptFile:
        return QStringLiteral(
            "The file couldn't be opened because it isn't in the correct format.");
      case Kind::fileWriteUnknown:
        return QStringLiteral("The file couldn't be saved.");
      case Kind::other:
        break;
    }
    return QStringLiteral("The media operation failed.");
  }

 private:
  Kind kind_;
};

}  // namespace orvixel
