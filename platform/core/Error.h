#pragma once

#include <QString>

#include <exception>
#include <string>

namespace orvixel {

// The base of every error the program throws: it carries the description shown to the user
// (an alert's informative text, a settings error line), so callers that only report a failure
// need not know its kind. Subsystems derive their own kinds from it.
class Error : public std::exception {
 public:
  explicit Error(QString description)
      : description_(std::move(description)), utf8_(description_.toStdString()) {}

  const QString& description() const noexcept { return description_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  QString description_;
  std::string utf8_;
};

// The user-facing description of any caught exception: ours carry one, others fall back to
// their what() text.
QString describeError(const std::exception& error);
QString describeError(std::exception_ptr error);

}  // namespace orvixel
