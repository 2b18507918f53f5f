// The skinning service: one built-in look, a steel-blue face, given to the
// windows that ask for it. A skinned window passes the look to its children;
// a window excluded from the skin keeps its own painting. The skin file is
// read only to see that it is there: the look is built in. Once the service
// is started, GetSysColor answers with the skin's colours.
#pragma once

#include <filesystem>
#include <string>

#include "platform/ui/messages.h"

// Starts the service for the program; later calls do nothing.
bool StartSkinning();
// True when the file exists and can be read.
bool LoadSkin(const std::filesystem::path& file);
// Dialogs made from now on are skinned with this name.
bool SetDefaultSkinName(const std::string& name);
bool SkinWindow(HWND hwnd, const std::string& name);
bool ExcludeFromSkin(HWND hwnd);

// Whether the window shows the skin's look (for tests).
bool IsSkinned(HWND hwnd);
