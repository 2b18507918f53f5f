// Media files the media-layer tests share: generated once per test program in
// a private temporary folder.
#pragma once

#include <filesystem>
#include <functional>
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

// The frame number the test pictures carry in binary, one block per bit along
// the top edge (block side: width / 40), read from a picture `width` wide
// through its brightness (0..255) at a point.
int ReadFrameCounter(int width, const std::function<int(int x, int y)>& brightness);

}  // namespace mediatest
