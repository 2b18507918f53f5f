/*
 * Checks a URL against a list of schemes and a character filter, then starts a program with it as
 * a single argument. OpenUrl tries xdg-open first and, when that cannot be started, the command
 * registered for HTML files, both through the one replaceable spawner. A started program counts as
 * success, since its own exit status is not looked at.
 */
#include "platform/sys/open_url.h"

#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <thread>
#include <utility>

#include "platform/sys/registry.h"

extern char** environ;

namespace {

constexpr std::array kOpenableSchemes = {std::string_view("http://"), std::string_view("https://"),
                                         std::string_view("mailto:"), std::string_view("file://")};

// Characters no URL holds unescaped, plus those a shell takes as quoting,
// substitution or a command separator.
constexpr std::string_view kRefusedCharacters = " \"'`$;|<>\\^{}";

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Leaves the child to a thread of its own, which reaps it whenever it ends.
int SpawnDetached(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers refer to argv's own strings, so argv must stay unchanged until the spawn call
  // returns.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int error = posix_spawnp(&pid, args[0], nullptr, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return error;
  // Without a waitpid the ended child would stay a zombie; pid is captured by value because the
  // thread outlives this call.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return 0;
}

UrlSpawner& CurrentSpawner() {
  static UrlSpawner spawner = SpawnDetached;
  return spawner;
}

int FailureCode(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return SE_ERR_FNF;
    case EACCES:
    case EPERM:
    case ENOEXEC: return SE_ERR_ACCESSDENIED;
    default: return SE_ERR_OOM;
  }
}

// Words of a command line; double quotes group blanks into one word.
std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, in_word = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      // A quote starts a word even when nothing stands inside it, so "" gives an empty argument.
      in_word = true;
    } else if (c == ' ' && !quoted) {
      if (in_word) words.push_back(std::exchange(word, {}));
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// The command registered for HTML files, cut at its placeholder, with the URL
// as one more argument; empty when none is registered.
std::vector<std::string> RegisteredHtmlCommand(std::string_view url) {
  std::string html_class, command;
  if (ReadRegDefaultValue(HKEY_CLASSES_ROOT, ".htm", html_class) != ERROR_SUCCESS) return {};
  if (ReadRegDefaultValue(HKEY_CLASSES_ROOT, html_class + "\\shell\\open\\command", command) !=
      ERROR_SUCCESS)
    return {};
  // The quoted form is tried first, because cutting at the bare %1 would leave its opening quote
  // behind as an extra empty word. The command viewer "%1" is cut to viewer, and whatever follows
  // the placeholder is dropped.
  for (std::string_view placeholder : {"\"%1\"", "%1"}) {
    if (std::size_t at = command.find(placeholder); at != std::string::npos) {
      command.resize(at);
      break;
    }
  }
  std::vector<std::string> argv = SplitCommandLine(command);
  if (argv.empty()) return {};
  argv.emplace_back(url);
  return argv;
}

}  // namespace

bool IsOpenableUrl(std::string_view url) {
  bool scheme_allowed = false;
  for (std::string_view scheme : kOpenableSchemes)
    scheme_allowed = scheme_allowed || (StartsWithNoCase(url, scheme) && url.size() > scheme.size());
  if (!scheme_allowed) return false;
  for (char c : url) {
    auto byte = static_cast<unsigned char>(c);
    // Below 0x21 lie the control characters and the blank, from 0x7F up DEL and all non-ASCII
    // bytes; these must arrive percent-encoded, as FileUrl writes them.
    if (byte < 0x21 || byte >= 0x7F || kRefusedCharacters.find(c) != std::string_view::npos)
      return false;
  }
  return true;
}

std::string FileUrl(std::string_view absolute_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (char c : absolute_path) {
    auto byte = static_cast<unsigned char>(c);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 std::string_view("/-._~").find(c) != std::string_view::npos;
    if (plain) {
      url += c;
    } else {
      // A blank, 0x20, becomes %20; a UTF-8 letter is encoded byte by byte, so 0xC3 0xA9 becomes
      // %C3%A9.
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 0xF];
    }
  }
  return url;
}

int OpenUrl(std::string_view url, int /*show_command*/) {
  if (!IsOpenableUrl(url)) return SE_ERR_NOASSOC;
  int error = CurrentSpawner()({"xdg-open", std::string(url)});
  if (error == 0) return kOpenUrlStarted;
  std::vector<std::string> registered = RegisteredHtmlCommand(url);
  if (!registered.empty() && CurrentSpawner()(registered) == 0) return kOpenUrlStarted;
  // The code tells why xdg-open failed, even when the registered command was tried as well.
  return FailureCode(error);
}

UrlSpawner SetUrlSpawner(UrlSpawner spawner) {
  if (!spawner) spawner = SpawnDetached;
  return std::exchange(CurrentSpawner(), std::move(spawner));
}
