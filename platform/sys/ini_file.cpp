/*
 * Treats an INI file as a list of lines. Each read or write parses the whole file anew, and
 * FindKey picks the line that both work on. A write changes or inserts lines in that list and
 * replaces the file with the joined result, keeping the byte-order mark. No lock is held between
 * the reading and the replacing, so callers must not let writes to one file overlap.
 */
#include "platform/sys/ini_file.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "platform/sys/whole_file.h"

namespace fs = std::filesystem;

namespace {

std::string_view Trim(std::string_view text) {
  // The cast matters for bytes above 0x7F, as in UTF-8 text: isspace is undefined for a negative
  // char.
  auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

struct IniText {
  std::string byteOrderMark;       // a leading UTF-8 mark, written back as it was
  std::vector<std::string> lines;  // without their line ends
  std::string lineEnd = "\n";
};

IniText ParseIni(std::string_view content) {
  IniText ini;
  // A single CRLF anywhere makes the whole file CRLF when it is written back.
  if (content.find("\r\n") != std::string_view::npos) ini.lineEnd = "\r\n";
  std::string_view rest = content;
  // Left in place, the mark would stick to the first line, and a "[section]" there would no longer
  // start with '['.
  if (rest.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark) {
    ini.byteOrderMark = kUtf8ByteOrderMark;
    rest.remove_prefix(kUtf8ByteOrderMark.size());
  }
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ini.lines.emplace_back(line);
    // The last line needs no line end: "a\nb" gives "a" and "b", and so does "a\nb\n", where rest
    // is empty after the second.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return ini;
}

// The text of a readable file; an empty one when there is no file; nothing
// when something other than a regular file stands in its place.
std::optional<IniText> ReadIni(const fs::path& file) {
  const WholeFile whole = ReadWholeFile(file);
  if (whole.state == WholeFile::State::Refused) return std::nullopt;
  return ParseIni(whole.content);
}

// "[name]" lines give the section name.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  // Text after the bracket is ignored: "[ Main ] x" gives "Main".
  return Trim(line.substr(1, close - 1));
}

// "key=value" lines give the key and the value.
std::optional<std::pair<std::string_view, std::string_view>> KeyValue(std::string_view line) {
  std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';') return std::nullopt;
  size_t eq = trimmed.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  // Only the first '=' divides the line, so "a=b=c" gives the key "a" and the value "b=c".
  return std::pair{Trim(trimmed.substr(0, eq)), Trim(trimmed.substr(eq + 1))};
}

struct KeyPlace {
  std::optional<size_t> sectionLine;  // the "[section]" line
  std::optional<size_t> keyLine;      // the "key=" line inside it
  size_t sectionEnd = 0;              // one past the section's last non-blank line
};

KeyPlace FindKey(const IniText& ini, std::string_view section, std::string_view key) {
  KeyPlace place;
  bool inSection = false;
  for (size_t i = 0; i < ini.lines.size(); ++i) {
    if (auto name = SectionName(ini.lines[i])) {
      // The search ends at the next section line, so a second section of the same name further
      // down is not looked at.
      if (inSection) break;
      inSection = SameText(*name, section);
      if (inSection) {
        place.sectionLine = i;
        place.sectionEnd = i + 1;
      }
      continue;
    }
    if (!inSection) continue;
    // Blank lines at the end stay outside the section, so that a new key joins the others. With
    // the section line at index 4, keys at 5 and 6 and a blank at 7, sectionEnd is 7. Comment
    // lines count as text.
    if (!Trim(ini.lines[i]).empty()) place.sectionEnd = i + 1;
    // Of duplicate keys the first one counts, for reading and for writing alike.
    if (auto kv = KeyValue(ini.lines[i]); kv && !place.keyLine && SameText(kv->first, key))
      place.keyLine = i;
  }
  return place;
}

std::optional<std::string> FindValue(std::string_view section, std::string_view key,
                                     const fs::path& file) {
  auto ini = ReadIni(file);
  if (!ini) return std::nullopt;
  KeyPlace place = FindKey(*ini, section, key);
  if (!place.keyLine) return std::nullopt;
  // Copied into a string because the view points into ini, which ends with this function.
  return std::string(KeyValue(ini->lines[*place.keyLine])->second);
}

bool WriteWhole(const IniText& ini, const fs::path& file) {
  std::string text = ini.byteOrderMark;
  for (const std::string& line : ini.lines) text.append(line).append(ini.lineEnd);
  return ReplaceWholeFile(file, text);
}

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, const fs::path& file) {
  if (auto value = FindValue(section, key, file)) return *value;
  return std::string(defaultValue);
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                         const fs::path& file) {
  auto value = FindValue(section, key, file);
  if (!value || value->empty()) return defaultValue;
  const char* p = value->c_str();
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  long long result = 0;
  // Digits are taken only while result is below 2^31, so the largest it can reach is 2147483647 *
  // 10 + 9, which a long long holds. The next line then cuts it to 2147483647.
  while (std::isdigit(static_cast<unsigned char>(*p)) && result < (1LL << 31))
    result = result * 10 + (*p++ - '0');
  // The limit applies before the sign, so the lowest possible result is -2147483647.
  result = std::min(result, 2147483647LL);
  return static_cast<int>(negative ? -result : result);
}

bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const fs::path& file) {
  std::optional<IniText> read = ReadIni(file);
  if (!read) return false;
  IniText& ini = *read;
  KeyPlace place = FindKey(ini, section, key);
  std::string entry = std::string(key) + "=" + std::string(value);
  if (place.keyLine) {
    // The whole line is replaced, so the key takes the caller's spelling and any spaces around the
    // '=' go.
    ini.lines[*place.keyLine] = entry;
  } else if (place.sectionLine) {
    ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(place.sectionEnd), entry);
  } else {
    // An empty line sets the new section apart, unless the file has no lines or already ends with
    // a blank one.
    if (!ini.lines.empty() && !Trim(ini.lines.back()).empty()) ini.lines.emplace_back();
    ini.lines.push_back(std::string("[").append(section).append("]"));
    ini.lines.push_back(entry);
  }
  return WriteWhole(ini, file);
}
