#pragma once

#include <QByteArray>

#include <optional>

namespace orvixel {

// The length of the scripted recording asked for by ORVIXEL_RECORD_TEST: a number in the C
// library's floating-point syntax in the C locale (decimal with optional sign, fraction and
// exponent, or hexadecimal) covering the whole value. An empty value, leading white space, any
// character after the number, and infinity or not-a-number make it invalid. Negative numbers are
// passed on.
std::optional<double> parseSelfTestSeconds(const QByteArray& value);

}  // namespace orvixel
