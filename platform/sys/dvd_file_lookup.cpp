/*
 * Goes through the folder in directory order and returns the first entry whose name matches. A
 * folder that cannot be read counts as having no match.
 */
#include "platform/sys/dvd_file_lookup.h"

#include <strings.h>

#include <system_error>

namespace fs = std::filesystem;

bool SameDvdName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

fs::path FindDvdFile(const fs::path& folder, const std::string& name) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (SameDvdName(it->path().filename().string(), name)) return it->path();
  return {};
}
