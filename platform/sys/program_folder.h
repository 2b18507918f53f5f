// Where the program and the files it keeps beside itself live.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// The folder of the running executable, ending in '/'.
std::filesystem::path GetProgramFolder();

// A data file (a regular file) looked up beside the program, then in
// ../share/vantor-plyvex relative to it (the installed layout, wherever its
// prefix is), then in the data folder of the prefix it was built for. Empty
// when none has it.
std::optional<std::filesystem::path> FindDataFile(std::string_view name);

// The user's configuration folder ($XDG_CONFIG_HOME/vantor-plyvex), created
// when missing.
std::filesystem::path GetConfigFolder();

// The user's home folder ($HOME, else the password database).
std::filesystem::path GetHomeFolder();
