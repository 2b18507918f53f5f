#include "app/convert_job.h"

#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* kIntermediateExtensions[] = {".m2v", ".ac3", ".vob"};

std::string FileName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name is taken by an earlier job or by any entry of that name. A folder
// that cannot be looked into (no right to enter it, a loop of links, a path
// too long) takes none: the run refuses the folder itself at Start.
bool NameIsFree(const std::string& folder, const std::string& name, const std::set<std::string>& taken) {
  if (taken.count(name)) return false;
  for (const char* extension : kIntermediateExtensions) {
    std::error_code error;
    const fs::file_type type = fs::symlink_status(folder + name + extension, error).type();
    if (type == fs::file_type::none) return true;
    if (type != fs::file_type::not_found) return false;
  }
  return true;
}

}  // namespace

void GetBaseName(std::string& path) {
  const long slash = static_cast<long>(path.find_last_of('/'));
  const long dot = static_cast<long>(path.find_last_of('.'));
  path = slash + 1 < dot ? path.substr(slash + 1, dot - slash - 1) : std::string();
}

void AssignIntermediateNames(std::vector<ConvertJob>& jobs, const std::string& folder) {
  std::set<std::string> taken;
  for (ConvertJob& job : jobs) {
    const std::string stem = job.strBaseName.empty() ? FileName(job.strSourceFile) : job.strBaseName;
    std::string name = stem;
    for (int suffix = 2; !NameIsFree(folder, name, taken); ++suffix) name = stem + "_" + std::to_string(suffix);
    taken.insert(name);
    job.strM2vFile = folder + name + ".m2v";
    job.strAc3File = folder + name + ".ac3";
    job.strVobFile = folder + name + ".vob";
  }
}
