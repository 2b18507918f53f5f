#include "tests/support/test_locale.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace testlocale {
namespace {

// This process's own folder of made locales, removed when the process ends.
const fs::path& MadeLocales() {
  static const TempFolder folder;
  return folder.path();
}

// "de_DE.UTF-8" made from its source "de_DE" and the UTF-8 character map.
bool MakeLocale(const std::string& name, std::string& why) {
  const size_t dot = name.find('.');
  if (dot == std::string::npos) {
    why = name + " names no character map";
    return false;
  }
  // A folder of its own: the C library remembers a locale it did not find
  // under the search path it had, so each made locale extends the path.
  const fs::path folder = MadeLocales() / name;
  std::error_code error;
  fs::create_directories(folder, error);
  const std::string command = "localedef -i '" + name.substr(0, dot) + "' -f '" + name.substr(dot + 1) + "' '" +
                              (folder / name).string() + "' > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    why = "localedef cannot make " + name + " (is the locales package installed?)";
    return false;
  }
  std::string path = folder.string();
  if (const char* earlier = std::getenv("LOCPATH"); earlier && *earlier) path.append(":").append(earlier);
  setenv("LOCPATH", path.c_str(), 1);
  return true;
}

}  // namespace

NumericLocale::NumericLocale(const std::string& name) {
  available_ = std::setlocale(LC_NUMERIC, name.c_str()) != nullptr;
  if (!available_ && MakeLocale(name, why_)) {
    available_ = std::setlocale(LC_NUMERIC, name.c_str()) != nullptr;
    if (!available_) why_ = name + " was made but does not load";
  }
}

NumericLocale::~NumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace testlocale
