// The private per-user scratch folder for the program's temporary files (the
// source script, grabbed frames, the paused frame). Nothing is ever created
// under a fixed name in a shared folder.
#pragma once

#include <filesystem>
#include <string_view>

// The folder (mode 0700, owned by the user, not a link), created when
// missing. Throws std::runtime_error when an existing entry of that name is
// not such a folder.
std::filesystem::path GetScratchFolder();

// Creates a new empty file "<stem>-XXXXXX<extension>" in the scratch folder,
// exclusively and without following links, mode 0600, and returns its path.
// Throws std::system_error when it cannot.
std::filesystem::path CreateScratchFile(std::string_view stem, std::string_view extension);
