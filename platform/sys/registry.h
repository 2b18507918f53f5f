// A small stand-in for the registry: keys under a few roots, each with named
// string values (the name "" is the key's default value), all kept in one
// file, "registry.reg" in the configuration folder.
//   std::string command;
//   if (ReadRegDefaultValue(HKEY_CLASSES_ROOT, ".htm", command) == ERROR_SUCCESS) ...
//   RegSetStringValue(HKEY_CLASSES_ROOT, key_path, "CLSID", " ");
// Key paths are separated by backslashes and compared without regard to case.
// Every write rewrites the file through a temporary one of its own, so a crash
// or a full disk leaves the old file or the new one, and holds a lock on
// "registry.reg.lock" from reading to renaming, so that programs writing at
// once lose no value. A FIFO or a device in the file's place reads as an
// empty registry and is never written.
#pragma once

#include <string>
#include <string_view>

#include "platform/sys/win_errors.h"

enum class HKEY { ClassesRoot, CurrentUser, LocalMachine };
constexpr HKEY HKEY_CLASSES_ROOT = HKEY::ClassesRoot;
constexpr HKEY HKEY_CURRENT_USER = HKEY::CurrentUser;
constexpr HKEY HKEY_LOCAL_MACHINE = HKEY::LocalMachine;

// Reads a value; ERROR_FILE_NOT_FOUND when the key or the value is missing.
long RegQueryStringValue(HKEY root, std::string_view key, std::string_view name, std::string& value);

// Sets a value, creating the key and its parents when missing.
long RegSetStringValue(HKEY root, std::string_view key, std::string_view name, std::string_view value);

// True when the key exists (it may hold no value).
bool RegKeyExists(HKEY root, std::string_view key);

// The key's default value: the result is that of opening the key; a key
// without a default value gives an empty text.
long ReadRegDefaultValue(HKEY root, std::string_view key, std::string& value);
