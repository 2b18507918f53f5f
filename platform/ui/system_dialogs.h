// The Qt dialogs behind message boxes and pickers.
#pragma once

#include <string>
#include <vector>

#include "platform/sys/file_picker.h"
#include "platform/sys/message_box.h"

int ShowMessageBoxDialog(const MessageBoxRequest& request);
bool ShowFilePickerDialog(const FilePickerRequest& request, std::vector<std::string>& paths);
bool ShowFolderPickerDialog(const FolderPickerRequest& request, std::string& folder);
// The filter as Qt's file dialog takes it: "WMV files (*.wmv *.asf);;...".
std::string QtNameFilter(const std::string& filter);
