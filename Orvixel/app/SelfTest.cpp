#include "Orvixel/app/SelfTest.h"

#include <locale.h>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace orvixel {

std::optional<double> parseSelfTestSeconds(const QByteArray& value) {
  if (value.isEmpty() || std::isspace(static_cast<unsigned char>(value.front()))) return {};
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  const char* begin = value.constData();
  char* end = nullptr;
  const double seconds = strtod_l(begin, &end, cLocale);
  if (end != begin + value.size()) return {};
  // An endless or undefined length would record for ever or hang the script.
  if (!std::isfinite(seconds)) return {};
  return seconds;
}

}  // namespace orvixel
