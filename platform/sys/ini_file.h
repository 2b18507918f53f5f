// INI files with the private-profile behaviour the program relies on:
// sections and keys match without regard to case, values are trimmed, CRLF
// and LF files both read, and writing a key keeps every other line. A FIFO or
// a device in the file's place is neither read nor replaced.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The key's value, or the default when the file, section or key is missing.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue,
                                    const std::filesystem::path& file);

// The key's leading decimal digits (with an optional sign) as an integer; 0
// when the value does not start with one; the default when the key is missing
// or empty.
int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         const std::filesystem::path& file);

// Sets one key, creating the file or section when missing. The file is
// rewritten through a temporary file and a rename, so a failed write leaves
// the old file whole. Returns false when it could not be written or renamed.
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::filesystem::path& file);
