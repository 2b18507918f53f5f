#include "platform/sys/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <sstream>

#include "platform/sys/program_folder.h"
#include "platform/sys/whole_file.h"

namespace fs = std::filesystem;

namespace {

// The file, like a .reg export:
//   [HKEY_CLASSES_ROOT\.htm]
//   @="htmlfile"
//   "CLSID"="{...}"
// with backslash, double quote and line breaks escaped inside the quotes.
using KeyValues = std::map<std::string, std::string>;
struct RegistryKey {
  std::string path;  // as first written
  KeyValues values;
};
using RegistryTree = std::map<std::string, RegistryKey>;  // by lower-case full path

constexpr std::string_view RootName(HKEY root) {
  switch (root) {
    case HKEY::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case HKEY::CurrentUser: return "HKEY_CURRENT_USER";
    case HKEY::LocalMachine: return "HKEY_LOCAL_MACHINE";
  }
  return "";
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string FullPath(HKEY root, std::string_view key) {
  while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
  while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  std::string path(RootName(root));
  if (!key.empty()) path.append("\\").append(key);
  return path;
}

RegistryKey& KeyAt(RegistryTree& tree, const std::string& path) {
  RegistryKey& key = tree[Lower(path)];
  if (key.path.empty()) key.path = path;
  return key;
}

fs::path RegistryFile() { return GetConfigFolder() / "registry.reg"; }

// Held around every read-change-write, by the threads of this program and by
// every other program that writes the file: the lock file stays in place
// while the registry file itself is replaced.
class WriteLock {
 public:
  WriteLock() {
    fs::path file = RegistryFile();
    file += ".lock";
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~WriteLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + '"';
}

// Reads a quoted text starting at line[at] == '"'; at ends past the closing quote.
std::string Unquote(std::string_view line, std::size_t& at) {
  std::string out;
  for (++at; at < line.size() && line[at] != '"'; ++at) {
    if (line[at] == '\\' && at + 1 < line.size()) {
      ++at;
      out += line[at] == 'n' ? '\n' : line[at];
    } else {
      out += line[at];
    }
  }
  ++at;
  return out;
}

// The keys of the file; nothing when something other than a regular file is
// in its place.
std::optional<RegistryTree> Load() {
  const WholeFile whole = ReadWholeFile(RegistryFile());
  if (whole.state == WholeFile::State::Refused) return std::nullopt;
  RegistryTree tree;
  std::istringstream in(whole.content);
  std::string line;
  KeyValues* current = nullptr;
  while (std::getline(in, line)) {
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      current = &KeyAt(tree, line.substr(1, line.size() - 2)).values;
      continue;
    }
    if (!current || line.empty()) continue;
    std::size_t at = 0;
    std::string name;
    if (line[0] == '@') {
      at = 1;
    } else if (line[0] == '"') {
      name = Unquote(line, at);
    } else {
      continue;
    }
    if (at + 1 < line.size() && line[at] == '=' && line[at + 1] == '"') {
      ++at;
      (*current)[name] = Unquote(line, at);
    }
  }
  return tree;
}

bool Save(const RegistryTree& tree) {
  std::string text;
  for (const auto& [lower, key] : tree) {
    text.append("[").append(key.path).append("]\n");
    for (const auto& [name, value] : key.values)
      text.append(name.empty() ? std::string("@") : Quote(name)).append("=").append(Quote(value)).append("\n");
    text.append("\n");
  }
  return ReplaceWholeFile(RegistryFile(), text);
}

// The values of the key; null when the key is missing.
const KeyValues* FindKey(const RegistryTree& tree, HKEY root, std::string_view key) {
  auto found = tree.find(Lower(FullPath(root, key)));
  return found == tree.end() ? nullptr : &found->second.values;
}

}  // namespace

long RegQueryStringValue(HKEY root, std::string_view key, std::string_view name, std::string& value) {
  const std::optional<RegistryTree> tree = Load();
  const KeyValues* values = tree ? FindKey(*tree, root, key) : nullptr;
  if (!values) return ERROR_FILE_NOT_FOUND;
  auto entry = values->find(std::string(name));
  if (entry == values->end()) return ERROR_FILE_NOT_FOUND;
  value = entry->second;
  return ERROR_SUCCESS;
}

long RegSetStringValue(HKEY root, std::string_view key, std::string_view name, std::string_view value) {
  const WriteLock lock;
  if (!lock.Held()) return ERROR_WRITE_FAULT;
  std::optional<RegistryTree> tree = Load();
  if (!tree) return ERROR_WRITE_FAULT;
  std::string path = FullPath(root, key);
  for (std::size_t cut = path.find('\\'); cut != std::string::npos; cut = path.find('\\', cut + 1))
    KeyAt(*tree, path.substr(0, cut));
  KeyAt(*tree, path).values[std::string(name)] = std::string(value);
  return Save(*tree) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

bool RegKeyExists(HKEY root, std::string_view key) {
  const std::optional<RegistryTree> tree = Load();
  return tree && FindKey(*tree, root, key) != nullptr;
}

long ReadRegDefaultValue(HKEY root, std::string_view key, std::string& value) {
  // One reading of the file answers both whether the key opens and its value.
  const std::optional<RegistryTree> tree = Load();
  const KeyValues* values = tree ? FindKey(*tree, root, key) : nullptr;
  if (!values) return ERROR_FILE_NOT_FOUND;
  auto entry = values->find("");
  if (entry == values->end()) value.clear(); else value = entry->second;
  return ERROR_SUCCESS;
}
