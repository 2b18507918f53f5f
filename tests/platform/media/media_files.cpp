/*
 * Makes the test media and reads the frame number out of a picture. Media and WriteFile put their
 * files in one folder per process, and generated files are remembered by name.
 */
#include "tests/platform/media/media_files.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

namespace fs = std::filesystem;

namespace mediatest {

const fs::path& Folder() {
  static const fs::path folder = [] {
    fs::path f = fs::temp_directory_path() / ("vp-media-test-" + std::to_string(getpid()));
    fs::create_directories(f);
    // The exit handler must be a plain function pointer and so cannot capture f. This static is
    // built before the handler is registered, so it is still alive when the handler runs.
    static const fs::path removed = f;
    std::atexit([] { fs::remove_all(removed); });
    return f;
  }();
  return folder;
}

fs::path Media(const std::string& name, const testmedia::MediaSpec& spec) {
  static std::map<std::string, fs::path> made;
  auto found = made.find(name);
  // Only the name is compared: a different spec under a known name is ignored.
  if (found != made.end()) return found->second;
  fs::path path = Folder() / name;
  testmedia::MakeTestMedia(path, spec);
  made[name] = path;
  return path;
}

fs::path WriteFile(const std::string& name, const std::string& bytes) {
  fs::path path = Folder() / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int ReadFrameCounter(int width, const std::function<int(int x, int y)>& brightness) {
  // At width 160 a block is 4 wide, so bit 1 is read at its centre, x = 6, y = 2.
  const int block = std::max(2, width / 40);
  int counter = 0;
  for (int bit = 0; bit < 16; ++bit)
    if (brightness(bit * block + block / 2, block / 2) > 128) counter |= 1 << bit;
  return counter;
}

}  // namespace mediatest
