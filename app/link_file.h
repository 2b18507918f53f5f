// The web links of the program, one key each in section "Link" of link.ini.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A data file of the program (link.ini, Version.ini, the skin marker): beside
// the program, else in the installed data folder; for messages, where it
// would be beside the program when it is in neither.
std::filesystem::path DataFilePath(std::string_view name);

// One of the program's drawn pictures (back.bmp, DefaulImage.bmp,
// ScreenBackground.bmp) from its resources folder; empty when missing.
std::filesystem::path PicturePath(std::string_view name);

// Reads one key's URL into url: 0 on success; 1 after a message box saying
// that link.ini is missing or that the key is missing or empty. A value
// without a scheme names a page relative to link.ini's folder and becomes
// its file URL, so the shipped links open the local help.
int ReadLinkUrl(std::string_view key, std::string& url);
