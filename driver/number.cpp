// Number reading for option values and registration: "&H", "&O" and "&B"
// integers, octal after a bare "&", "0x" hexadecimal, and decimal numbers
// with an "E" or "D" exponent.  The decimal form is checked here character by character, so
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

// Digits of the given base from position start, as far as they go; end is
// set to the position after the last one.
double ReadBaseDigits(const std::string& text, size_t start, int base, size_t& end) {
  double value = 0;
  size_t i = start;
  for (; i < text.size() && DigitValue(text[i]) < base; ++i) {
    value = value * base + DigitValue(text[i]);
  }
  end = i;
  return value;
}

size_t TakeDigits(const std::string& text, size_t i, std::string& digits) {
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') digits += text[i++];
  return i;
}

// Reads an optional exponent ("E", "e", "D" or "d", optional sign, digits)
// at position i; the value saturates far beyond any double's range.  end is
// set after its last digit (left at i when there is no exponent with digits).
long ReadExponent(const std::string& text, size_t i, size_t& end) {
  end = i;
  if (i >= text.size() || std::strchr("EeDd", text[i]) == nullptr || text[i] == '\0') return 0;
  ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string digits;
  size_t after = TakeDigits(text, i, digits);
  if (!digits.empty()) end = after;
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

// The decimal number at the start of text; end is set after it (0 when
// there is none).
double ReadDecimal(const std::string& text, size_t& end) {
  end = 0;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string whole, fraction;
  i = TakeDigits(text, i, whole);
  if (i < text.size() && text[i] == '.') i = TakeDigits(text, i + 1, fraction);
  if (whole.empty() && fraction.empty()) return 0;
  long exponent = ReadExponent(text, i, end);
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

// The number at the start of text (leading spaces skipped) and where it
// ends; digits tells whether it had any digit at all.
double ReadLeadingNumber(const std::string& text, size_t& end, bool& digits) {
  size_t start = text.find_first_not_of(' ');
  end = text.size();
  digits = false;
  if (start == std::string::npos) return 0;
  std::string rest = text.substr(start);
  size_t base = 0;
  size_t first = 0;  // where the digits begin
  if (rest.size() >= 2 && rest[0] == '&') {
    switch (rest[1]) {
      case 'H': case 'h': base = 16; first = 2; break;
      case 'O': case 'o': base = 8; first = 2; break;
      case 'B': case 'b': base = 2; first = 2; break;
      default: base = 8; first = 1; break;
    }
  } else if (rest.size() >= 3 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X') &&
             DigitValue(rest[2]) < 16) {
    base = 16;
    first = 2;
  }
  size_t after = 0;
  double value = 0;
  if (base != 0) {
    value = ReadBaseDigits(rest, first, static_cast<int>(base), after);
    digits = after > first;
  } else {
    value = ReadDecimal(rest, after);
    digits = after > 0;
  }
  end = start + after;
  return value;
}

}  // namespace

double ReadNumber(const std::string& text) {
  size_t end = 0;
  bool digits = false;
  return ReadLeadingNumber(text, end, digits);
}

bool ReadWholeNumber(const std::string& text, double& value) {
  size_t end = 0;
  bool digits = false;
  value = ReadLeadingNumber(text, end, digits);
  return digits && text.find_first_not_of(' ', end) == std::string::npos;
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
