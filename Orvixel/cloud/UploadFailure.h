#pragma once

#include "platform/core/Error.h"

#include <QString>

namespace orvixel {

// An upload that the service or the storage refused; the description is shown to the user.
class UploadFailure : public orvixel::Error {
 public:
  enum class Kind { quotaExceeded, server, notSignedIn, clockSkew, gone };

  static UploadFailure quotaExceeded(qint64 used, qint64 limit);
  static UploadFailure server(const QString& text);
  static UploadFailure notSignedIn();
  static UploadFailure clockSkew();
  static UploadFailure gone();

  Kind kind() const { return kind_; }
  // The byte counts of `quotaExceeded`; 0 otherwise.
  qint64 usedBytes() const { return used_; }
  qint64 limitBytes() const { return limit_; }

 private:
  UploadFailure(Kind kind, QString description, qint64 used = 0, qint64 limit = 0)
      : orvixel::Error(std::move(description)), kind_(kind), used_(used), limit_(limit) {}

  Kind kind_;
  qint64 used_;
  qint64 limit_;
};

}  // namespace orvixel
