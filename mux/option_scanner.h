// A POSIX-style option scanner over an argument vector: the letters of an
// option string, ":" after a letter for a value given as the next argument or
// the rest of the same one. Every scanner starts fresh, so one process can
// parse any number of command lines. Scanning stops at the first argument that
// is not an option, or after "--".
#pragma once

#include <string>

class OptionScanner {
 public:
  OptionScanner(int argc, char* const* argv, std::string optionString);

  // The next option letter, '?' for an unknown option or a missing value
  // (after a message on standard error), or -1 at the end of the options.
  int Next();
  const char* Value() const { return value_; }
  // Index of the first argument after the options.
  int Index() const { return index_; }

 private:
  int argc_;
  char* const* argv_;
  std::string options_;
  int index_ = 1;
  int offset_ = 0;  // within a cluster of letters such as -VMh
  const char* value_ = nullptr;
};
