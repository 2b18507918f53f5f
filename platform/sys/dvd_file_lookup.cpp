#include "platform/sys/dvd_file_lookup.h"

#include <cctype>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

fs::path FindDvdFile(const fs::path& folder, const std::string& name) {
  std::error_code error;
  const std::string wanted = Upper(name);
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (Upper(it->path().filename().string()) == wanted) return it->path();
  return {};
}
