// Numbers in texts that programs read: command-line arguments, option values
// and files. Their decimal mark is '.' whatever locale the C library was
// given, so that a text written under one locale reads back under any other.
#pragma once

#include <string>

// The value with the given number of decimals, as "%.*f" gives it in the "C"
// locale.
std::string FixedNumber(double value, int decimals);

// Reads a number as strtod does in the "C" locale (leading blanks, a sign,
// decimals with '.', an exponent, "0x" hexadecimal, inf and nan); *end is set
// after the number, or to the text itself and 0 returned when none is there.
double ReadNumber(const char* text, const char** end = nullptr);
