// The Win32 error codes the program's layer reports, in one place so that the
// registry stand-in and the result codes of the media layer agree.
#pragma once

#include "platform/sys/win_types.h"

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;  // no such file, key or value
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_WRITE_FAULT = 29;    // a file could not be written
