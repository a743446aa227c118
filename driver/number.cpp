// Number reading for option values and registration: "&H", "&O" and "&B"
// integers, octal after a bare "&", and decimal numbers with an "E" or "D"
// exponent.  The decimal form is checked here character by character, so
// that neither the locale's decimal point nor the "inf", "nan" and hex forms
// of the C library can slip in.
#include <cctype>
#include <charconv>
#include <cstring>
#include <cmath>
#include <limits>
#include <string>

#include "driver/driver.h"

namespace kaltex {

namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Digits of the given base from position start, as far as they go.
double ReadBaseDigits(const std::string& text, size_t start, int base) {
  double value = 0;
  for (size_t i = start; i < text.size() && DigitValue(text[i]) < base; ++i) {
    value = value * base + DigitValue(text[i]);
  }
  return value;
}

size_t TakeDigits(const std::string& text, size_t i, std::string& digits) {
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') digits += text[i++];
  return i;
}

// Reads an optional exponent ("E", "e", "D" or "d", optional sign, digits)
// at position i; the value saturates far beyond any double's range.
long ReadExponent(const std::string& text, size_t i) {
  if (i >= text.size() || std::strchr("EeDd", text[i]) == nullptr || text[i] == '\0') return 0;
  ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;
  TakeDigits(text, i, digits);
  long value = 0;
  for (char c : digits) value = value < 100000 ? value * 10 + (c - '0') : value;
  return negative ? -value : value;
}

// Decimal power of the first non-zero digit (0 for "1.5", -1 for "0.5"), or
// nothing when every digit is zero.
bool LeadingPower(const std::string& whole, const std::string& fraction, long& power) {
  size_t first = whole.find_first_not_of('0');
  if (first != std::string::npos) {
    power = static_cast<long>(whole.size() - first) - 1;
    return true;
  }
  first = fraction.find_first_not_of('0');
  if (first == std::string::npos) return false;
  power = -static_cast<long>(first) - 1;
  return true;
}

double ReadDecimal(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string whole, fraction;
  i = TakeDigits(text, i, whole);
  if (i < text.size() && text[i] == '.') i = TakeDigits(text, i + 1, fraction);
  if (whole.empty() && fraction.empty()) return 0;
  long exponent = ReadExponent(text, i);
  long power = 0;
  if (!LeadingPower(whole, fraction, power)) return negative ? -0.0 : 0.0;

  std::string plain = (whole.empty() ? "0" : whole) + "." + fraction + "e" + std::to_string(exponent);
  double value = 0;
  auto result = std::from_chars(plain.data(), plain.data() + plain.size(), value,
                                std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    value = power + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (result.ec != std::errc()) {
    value = 0;
  }
  return negative ? -value : value;
}

}  // namespace

double ReadNumber(const std::string& text) {
  size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return 0;
  std::string rest = text.substr(start);
  if (rest.size() >= 2 && rest[0] == '&') {
    switch (rest[1]) {
      case 'H': case 'h': return ReadBaseDigits(rest, 2, 16);
      case 'O': case 'o': return ReadBaseDigits(rest, 2, 8);
      case 'B': case 'b': return ReadBaseDigits(rest, 2, 2);
      default: return ReadBaseDigits(rest, 1, 8);
    }
  }
  return ReadDecimal(rest);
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
