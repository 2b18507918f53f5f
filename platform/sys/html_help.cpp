/*
 * Splits a help path at "::/" into a help file and a topic, looks for the topic in the help folder
 * beside that file and then among the data files, and opens the page it finds as a file URL.
 */
#include "platform/sys/html_help.h"

#include <system_error>

#include "platform/sys/open_url.h"
#include "platform/sys/program_folder.h"

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kTopicSeparator = "::/";
constexpr std::string_view kHelpFolder = "help";
}  // namespace

std::optional<fs::path> FindHelpPage(std::string_view help_path) {
  std::size_t separator = help_path.find(kTopicSeparator);
  if (separator == std::string_view::npos) return std::nullopt;
  fs::path file(help_path.substr(0, separator));
  fs::path topic(help_path.substr(separator + kTopicSeparator.size()));
  // The topic has to stay inside the help folder: joining an absolute path would replace the
  // folder, and ".." would climb out of it.
  if (topic.empty() || topic.is_absolute()) return std::nullopt;
  for (const fs::path& part : topic)
    if (part == "..") return std::nullopt;
  std::error_code ec;
  fs::path beside = file.parent_path() / kHelpFolder / topic;
  if (fs::is_regular_file(beside, ec)) return fs::absolute(beside, ec);
  return FindDataFile((fs::path(kHelpFolder) / topic).string());
}

int HtmlHelp(const void* /*owner*/, std::string_view help_path, unsigned /*command*/,
             std::uintptr_t /*data*/) {
  std::optional<fs::path> page = FindHelpPage(help_path);
  if (!page) return SE_ERR_FNF;
  return OpenUrl(FileUrl(page->string()));
}
