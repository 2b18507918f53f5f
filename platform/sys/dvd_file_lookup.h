// DVD-Video file names are matched without regard to case: the authoring
// writes upper-case names, other tools and file systems may not.
#pragma once

#include <filesystem>
#include <string>

// Whether two names are one DVD name (equal ignoring case).
bool SameDvdName(const std::string& a, const std::string& b);

// The entry of folder whose name equals name ignoring case; empty when none.
std::filesystem::path FindDvdFile(const std::filesystem::path& folder, const std::string& name);
