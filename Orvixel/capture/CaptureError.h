#pragma once

#include "platform/core/Error.h"

#include <QHashFunctions>

namespace orvixel {

// The error that capture and recording report to the user; its description is the alert text.
class CaptureError : public Error {
 public:
  enum class Kind { permissionMissing, displayNotFound, windowNotFound };

  explicit CaptureError(Kind kind);

  Kind kind() const { return kind_; }
  static QString describe(Kind kind);

  friend bool operator==(const CaptureError& a, const CaptureError& b) {
    return a.kind_ == b.kind_;
  }

 private:
  Kind kind_;
};

inline size_t qHash(CaptureError::Kind kind, size_t seed = 0) {
  return ::qHash(static_cast<int>(kind), seed);
}

}  // namespace orvixel
