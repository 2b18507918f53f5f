// Small files that the program reads and rewrites whole: the INI files and
// the registry stand-in. Only regular files are read, so a FIFO or a device
// in a file's place is refused at once instead of blocking the reader; a
// rewrite goes through a temporary file of its own and a rename, so a failed
// write leaves the old file whole and nothing beside it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

struct WholeFile {
  enum class State {
    Read,     // content holds the file
    Missing,  // there is no such file
    Refused,  // it exists but is no regular file, or could not be read
  };
  State state = State::Missing;
  std::string content;
};

WholeFile ReadWholeFile(const std::filesystem::path& file);

// Puts content in the file's place; false, with no temporary file left,
// when it could not.
bool ReplaceWholeFile(const std::filesystem::path& file, std::string_view content);
