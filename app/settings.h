// Where the main window's settings are kept from one start to the next, and
// the About box's version line.
#pragma once

#include <filesystem>
#include <string>

// The About box's version line, read with the settings.
extern std::string VersionCaption;

// Settings.ini in the user's configuration folder.
std::filesystem::path SettingsFile();

// The working folder when none is set: $HOME/VantorPlyvex/.
std::string DefaultTempFolder();
