#include "platform/sys/machine_numbers.h"

#include <cctype>
#include <charconv>
#include <cstring>

std::string FixedNumber(double value, int decimals) {
  char text[400];  // the widest double in fixed notation with its decimals
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return result.ec == std::errc() ? std::string(text, result.ptr) : std::string();
}

double ReadNumber(const char* text, const char** end) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p == '+' || *p == '-') {  // one sign only
    if (end) *end = text;
    return 0;
  }
  std::chars_format format = std::chars_format::general;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    format = std::chars_format::hex;
    p += 2;
  }
  double value = 0;
  auto result = std::from_chars(p, p + std::strlen(p), value, format);
  // "0x" followed by no hexadecimal digit is the number 0.
  if (format == std::chars_format::hex && result.ec == std::errc::invalid_argument)
    result = std::from_chars(p - 2, p - 1, value);
  // A number out of range still ends where strtod would end it.
  const bool read = result.ec == std::errc() || result.ec == std::errc::result_out_of_range;
  if (end) *end = read ? result.ptr : text;
  if (!read) return 0;
  return negative ? -value : value;
}
