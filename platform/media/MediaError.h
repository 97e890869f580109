#pragma once

#include "platform/core/Error.h"

namespace orvixel {

// A failed read or write of a media file. The kinds stand for the platform's generic file errors
// where the media library gives no description of its own.
class MediaError : public Error {
 public:
  enum class Kind { fileReadUnknown, fileReadCorruptFile, fileWriteUnknown, other };

  explicit MediaError(Kind kind);
  MediaError(Kind kind, QString description) : Error(std::move(description)), kind_(kind) {}

  Kind kind() const { return kind_; }
  static QString describe(Kind kind);

 private:
  Kind kind_;
};

}  // namespace orvixel
