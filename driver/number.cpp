// Numbers as option values: decimal as std::from_chars reads them (neither
// the locale's decimal point nor the C library's "inf" and "nan" can slip
// in), or hexadecimal after "&H" or "0x".
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

#include "options.h"

namespace kaltex {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool HexadecimalPrefix(const char* begin, const char* end) {
  return end - begin > 2 && ((begin[0] == '&' && (begin[1] == 'H' || begin[1] == 'h')) ||
                             (begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X')));
}

// Whether a decimal number too far from 1 for a double is too small (it
// then reads as 0, the nearest double) rather than too large: the power of
// ten of its first significant digit, with the exponent, is negative.
bool TooSmallForDouble(const char* p, const char* end) {
  long whole = 0, zeros = 0;
  bool significant = false;
  for (; p < end && IsDigit(*p); ++p) {
    if (*p != '0') significant = true;
    if (significant) ++whole;
  }
  if (p < end && *p == '.') {
    for (++p; p < end && IsDigit(*p); ++p) {
      if (!significant && *p != '0') significant = true;
      if (!significant) ++zeros;
    }
  }
  if (p == end || (*p != 'e' && *p != 'E')) return whole == 0;
  ++p;
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  long exponent = 0;
  if (std::from_chars(p, end, exponent).ec == std::errc::result_out_of_range) return negative;
  const long power = whole > 0 ? whole - 1 : -(zeros + 1);
  return (negative ? power - exponent : power + exponent) < 0;
}

}  // namespace

bool ReadNumber(const std::string& text, double& value) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  const char* begin = text.data() + first;
  const char* end = text.data() + text.find_last_not_of(' ') + 1;
  if (HexadecimalPrefix(begin, end)) {
    uint64_t bits = 0;
    const std::from_chars_result read = std::from_chars(begin + 2, end, bits, 16);
    if (read.ec != std::errc() || read.ptr != end) return false;
    value = static_cast<double>(bits);
    return true;
  }
  // A sign, then a digit or the decimal point: never "inf" or "nan" (and
  // from_chars itself takes no "+").
  const bool plus = *begin == '+';
  if (plus) ++begin;
  const char* digits = !plus && begin < end && *begin == '-' ? begin + 1 : begin;
  if (digits == end || !(IsDigit(*digits) || *digits == '.')) return false;
  const std::from_chars_result read =
      std::from_chars(begin, end, value, std::chars_format::general);
  if (read.ptr != end) return false;
  if (read.ec == std::errc::result_out_of_range && TooSmallForDouble(digits, end)) {
    value = 0;
    return true;
  }
  return read.ec == std::errc();
}

int64_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  constexpr double LIMIT = 9.2e18;  // inside the range of int64_t
  if (value >= LIMIT) return static_cast<int64_t>(LIMIT);
  if (value <= -LIMIT) return -static_cast<int64_t>(LIMIT);
  double below = std::floor(value);
  double rest = value - below;
  if (rest > 0.5) return static_cast<int64_t>(below) + 1;
  if (rest < 0.5) return static_cast<int64_t>(below);
  int64_t even = static_cast<int64_t>(below);
  return even % 2 == 0 ? even : even + 1;
}

}  // namespace kaltex
