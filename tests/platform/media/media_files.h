// Media files the media-layer tests share: generated once per test program in
// a private temporary folder.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/test_media.h"

namespace mediatest {

// The folder of this test program's files, created on first use and removed
// at exit.
const std::filesystem::path& Folder();

// The generated file for a spec under a name; made on first use.
std::filesystem::path Media(const std::string& name, const testmedia::MediaSpec& spec);

// A file holding exactly these bytes.
std::filesystem::path WriteFile(const std::string& name, const std::string& bytes);

std::string ReadFile(const std::filesystem::path& path);

}  // namespace mediatest
