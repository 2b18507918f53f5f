/*
 * Locates the program's data files and pictures and reads the link addresses from link.ini.
 * ReadLinkUrl finds the file, looks up the key and passes a value with a scheme through unchanged,
 * while any other value becomes a file URL.
 */
#include "app/link_file.h"

#include <cctype>

#include "platform/gdi/resources.h"
#include "platform/sys/ini_file.h"
#include "platform/sys/message_box.h"
#include "platform/sys/open_url.h"
#include "platform/sys/program_folder.h"
#include "platform/sys/whole_file.h"

namespace fs = std::filesystem;

namespace {

bool HasScheme(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (char c : url.substr(0, colon))
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

// A relative value names a local page; its '#fragment' stays the URL's.
std::string LocalPageUrl(const fs::path& folder, const std::string& value) {
  // Without a '#', hash is npos and substr(0, hash) yields the whole value.
  const std::size_t hash = value.find('#');
  const fs::path page = (folder / value.substr(0, hash)).lexically_normal();
  return FileUrl(page.string()) + (hash == std::string::npos ? "" : value.substr(hash));
}

}  // namespace

fs::path DataFilePath(std::string_view name) {
  if (std::optional<fs::path> found = FindDataFile(name)) return *found;
  return GetProgramFolder() / name;
}

fs::path PicturePath(std::string_view name) { return FindResourceFile(name).value_or(fs::path()); }

int ReadLinkUrl(std::string_view key, std::string& url) {
  const fs::path file = DataFilePath("link.ini");
  std::string message;
  // A FIFO or a device in its place is refused as no file, without waiting on it.
  if (ReadWholeFile(file).state != WholeFile::State::Read) {
    message = "Could not find file " + file.string() + "!";
  } else {
    url = GetPrivateProfileString("Link", key, "", file);
    if (!url.empty()) {
      // Made absolute first, because the file URL must not depend on the current folder.
      if (!HasScheme(url)) url = LocalPageUrl(fs::absolute(file).parent_path(), url);
      return 0;
    }
    message = "File " + file.string() + " is incorrect!";
  }
  MessageBox(message);
  return 1;
}
