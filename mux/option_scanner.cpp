/*
 * Walks the arguments with two cursors kept between calls: index_ picks the argument and offset_
 * the letter within a cluster, where 0 means that a new argument starts. Next clears the value
 * first, so Value() has to be read before the following call.
 */
#include "mux/option_scanner.h"

#include <cstdio>
#include <cstring>

OptionScanner::OptionScanner(int argc, char* const* argv, std::string optionString)
    : argc_(argc), argv_(argv), options_(std::move(optionString)) {}

int OptionScanner::Next() {
  value_ = nullptr;
  if (offset_ == 0) {
    if (index_ >= argc_) return -1;
    const char* argument = argv_[index_];
    if (argument[0] != '-' || argument[1] == '\0') return -1;
    if (std::strcmp(argument, "--") == 0) {
      ++index_;
      return -1;
    }
    offset_ = 1;
  }
  const char* argument = argv_[index_];
  const char letter = argument[offset_++];
  const bool clusterEnds = argument[offset_] == '\0';
  // A colon is a marker in the option string, so "-:" is refused as an option.
  const size_t at = letter == ':' ? std::string::npos : options_.find(letter);
  if (at == std::string::npos) {
    std::fprintf(stderr, "%s: invalid option -- '%c'\n", argv_[0], letter);
    if (clusterEnds) ++index_, offset_ = 0;
    return '?';
  }
  if (at + 1 < options_.size() && options_[at + 1] == ':') {
    // "-f8" takes the rest of the argument; "-f 8" takes the next one, even if that begins with a
    // dash.
    if (!clusterEnds) {
      value_ = argument + offset_;
      ++index_;
    } else if (index_ + 1 < argc_) {
      value_ = argv_[index_ + 1];
      index_ += 2;
    } else {
      std::fprintf(stderr, "%s: option requires an argument -- '%c'\n", argv_[0], letter);
      ++index_;
      offset_ = 0;
      return '?';
    }
    offset_ = 0;
    return letter;
  }
  if (clusterEnds) ++index_, offset_ = 0;
  return letter;
}
