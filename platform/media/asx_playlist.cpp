/*
 * Finds the local media file that a playlist stands for. ResolveAsxPlaylist reads the whole file,
 * AsxReferences scans it for ref tags without a full XML parser, and LocalPath turns each
 * reference into a path or rejects it. The first path that names an existing regular file wins, so
 * the order of the entries matters. Malformed markup raises no error: what cannot be read as a
 * reference is passed over or ends the scan.
 */
#include "platform/media/asx_playlist.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Playlists are a few lines; anything larger is not one.
constexpr std::uintmax_t kMaxPlaylistBytes = 1 << 20;

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Only the text is lowered, so `word` must be given in lower case. `at` must not lie past the end
// of the text, or the unsigned subtraction wraps.
bool StartsWithNoCase(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (Lower(text[at + i]) != word[i]) return false;
  return true;
}

std::string DecodeEntities(std::string_view value) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  // One pass, so decoded output is not decoded again: "&amp;lt;" gives "&lt;", not '<'. An '&'
  // that starts none of the listed entities is copied as it is.
  for (size_t i = 0; i < value.size();) {
    auto entity = std::find_if(std::begin(kEntities), std::end(kEntities), [&](const auto& e) {
      return value.substr(i, e.first.size()) == e.first;
    });
    if (entity != std::end(kEntities)) {
      out += entity->second;
      i += entity->first.size();
    } else {
      out += value[i++];
    }
  }
  return out;
}

// The value of attribute `name` inside one tag's text (between "<ref" and ">").
std::optional<std::string> AttributeValue(std::string_view tag, std::string_view name) {
  for (size_t at = 0; at + name.size() < tag.size(); ++at) {
    // The name has to start the tag's text or follow a space, so "xhref" does not count as "href".
    if ((at > 0 && !IsSpace(tag[at - 1])) || !StartsWithNoCase(tag, at, name)) continue;
    size_t i = at + name.size();
    while (i < tag.size() && IsSpace(tag[i])) ++i;
    // Something other than '=' after the name means a longer name, such as "hreflang", or an
    // attribute without a value; the search goes on.
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && IsSpace(tag[i])) ++i;
    if (i >= tag.size()) return std::nullopt;
    const char quote = tag[i];
    size_t end;
    if (quote == '"' || quote == '\'') {
      end = tag.find(quote, ++i);
      if (end == std::string_view::npos) return std::nullopt;
    } else {
      end = i;
      while (end < tag.size() && !IsSpace(tag[end]) && tag[end] != '/') ++end;
    }
    return DecodeEntities(tag.substr(i, end - i));
  }
  return std::nullopt;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits are checked first because std::stoi throws on text that is no number. "a%20b"
    // gives "a b", while an incomplete escape such as "%2" stays as written.
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The URL scheme of a reference ("http", "file"), empty for a plain path. A
// single letter before ':' is a drive letter, not a scheme.
std::string Scheme(std::string_view reference) {
  size_t colon = reference.find(':');
  if (colon == std::string_view::npos || colon < 2) return {};
  std::string scheme;
  for (char c : reference.substr(0, colon)) {
    // A character that no scheme may hold makes the whole reference a plain path: "my clip:
    // one.avi" has a space before its colon.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
    scheme += Lower(c);
  }
  return scheme;
}

std::optional<fs::path> LocalPath(const std::string& reference, const fs::path& folder) {
  const std::string scheme = Scheme(reference);
  if (scheme == "file") {
    std::string_view rest = std::string_view(reference).substr(5);
    if (rest.substr(0, 2) == "//") {
      rest.remove_prefix(2);
      const size_t slash = rest.find('/');
      if (slash == std::string_view::npos) return std::nullopt;
      const std::string host(rest.substr(0, slash));
      if (!host.empty() && host != "localhost") return std::nullopt;
      rest.remove_prefix(slash);
    }
    return fs::path(PercentDecode(rest));
  }
  if (!scheme.empty()) return std::nullopt;
  // Plain paths are not percent-decoded, so a '%' in a file name stays as it is.
  std::string local = reference;
  std::replace(local.begin(), local.end(), '\\', '/');
  if (local.empty()) return std::nullopt;
  return fs::path(local).is_absolute() ? fs::path(local) : folder / local;
}

}  // namespace

bool IsAsxPlaylist(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), Lower);
  return ext == ".asx";
}

std::vector<std::string> AsxReferences(std::string_view text) {
  std::vector<std::string> references;
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    // References inside a comment do not count. A comment that is never closed ends the scan,
    // keeping what was found before it.
    if (StartsWithNoCase(text, at, "<!--")) {
      at = text.find("-->", at);
      if (at == std::string_view::npos) break;
      continue;
    }
    // The character after "<ref" must end the tag's name, or a tag such as "<reference" would
    // match.
    if (!StartsWithNoCase(text, at, "<ref") || at + 4 >= text.size() ||
        !(IsSpace(text[at + 4]) || text[at + 4] == '/' || text[at + 4] == '>'))
      continue;
    const size_t end = text.find('>', at);
    if (end == std::string_view::npos) break;
    if (auto href = AttributeValue(text.substr(at + 4, end - at - 4), "href")) references.push_back(*href);
  }
  return references;
}

std::optional<fs::path> ResolveAsxPlaylist(const fs::path& playlist) {
  std::error_code ec;
  const auto size = fs::file_size(playlist, ec);
  // The size is checked before reading, so a large media file with the wrong extension is not
  // loaded into memory.
  if (ec || size > kMaxPlaylistBytes) return std::nullopt;
  std::ifstream in(playlist, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) return std::nullopt;
  for (const std::string& reference : AsxReferences(text)) {
    auto local = LocalPath(reference, playlist.parent_path());
    // Nested playlists are passed over, so playlists that name each other cannot cause a loop.
    // With `ec` given, a file that cannot be examined counts as missing instead of throwing.
    if (local && !IsAsxPlaylist(*local) && fs::is_regular_file(*local, ec)) return local;
  }
  return std::nullopt;
}
