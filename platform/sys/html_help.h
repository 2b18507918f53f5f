// The program's help: local HTML pages opened in the desktop's browser.
//   HtmlHelp(nullptr, (GetProgramFolder() / "help.chm::/overview.htm").string(),
//            HH_DISPLAY_TOPIC, 0);
// A compiled help file has no viewer here, so "<folder>/help.chm::/<topic>"
// names the page "<topic>" of the folder "help" beside it (or of the program's
// data folders, see FindDataFile), which goes to OpenUrl as a file URL. The
// pages are in resources/help/ of the sources.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

constexpr unsigned HH_DISPLAY_TOPIC = 0x0;

// The page a help path names, when it exists.
std::optional<std::filesystem::path> FindHelpPage(std::string_view help_path);

// Opens the topic; the result is OpenUrl's (above 32 when the browser was
// started), or 2 when the page does not exist. The owner is not used.
int HtmlHelp(const void* owner, std::string_view help_path, unsigned command, std::uintptr_t data);
