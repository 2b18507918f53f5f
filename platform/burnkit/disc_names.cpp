/*
 * Turns host names into the restricted upper-case names of the disc and ranks DVD-Video files for
 * the order of their data. Different names can come out alike, so the caller has to compare the
 * results. DvdOrderKey matches exactly and needs a name already in upper case.
 */
#include "platform/burnkit/disc_names.h"

#include <cctype>
#include <charconv>
#include <limits>

namespace burnkit {

namespace {

bool IsDCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The limit counts characters of output, not bytes of input: "Café-1" has seven bytes and gives
// the six characters CAF__1.
std::string DCharacters(std::string_view text, std::size_t limit) {
  std::string out;
  for (char c : UpperCaseName(text)) {
    if (out.size() == limit) break;
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;  // one '_' per UTF-8 character
    out += IsDCharacter(c) ? c : '_';
  }
  return out;
}

// Parses the digits of text exactly; false when it holds anything else.
bool ParseNumber(std::string_view text, unsigned& value) {
  if (text.empty()) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string UpperCaseName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string IsoFileIdentifier(std::string_view name, bool isFolder) {
  if (isFolder) return DCharacters(name, 8);
  // The last dot splits the name: holiday.movie.mpeg becomes HOLIDAY_.MPE;1. Without a dot the
  // whole name is the base and a dot still follows it, as in README.;1.
  std::size_t dot = name.rfind('.');
  std::string base = DCharacters(name.substr(0, dot), 8);
  std::string extension =
      dot == std::string_view::npos ? std::string() : DCharacters(name.substr(dot + 1), 3);
  return base + "." + extension + ";1";
}

std::string IsoVolumeLabel(std::string_view label) { return DCharacters(label, 32); }

std::uint32_t DvdOrderKey(std::string_view name) {
  constexpr std::uint32_t kNotDvd = std::numeric_limits<std::uint32_t>::max();
  if (name == "VIDEO_TS.IFO") return 0;
  if (name == "VIDEO_TS.VOB") return 1;
  if (name == "VIDEO_TS.BUP") return 2;
  // VTS_nn_p.EXT
  if (name.size() != 12 || name.substr(0, 4) != "VTS_" || name[6] != '_' || name[8] != '.')
    return kNotDvd;
  unsigned titleSet = 0;
  unsigned part = 0;
  if (!ParseNumber(name.substr(4, 2), titleSet) || !ParseNumber(name.substr(7, 1), part) ||
      titleSet == 0)
    return kNotDvd;
  std::string_view extension = name.substr(9);
  std::uint32_t position;
  if (extension == "IFO" && part == 0) position = 0;
  else if (extension == "VOB") position = 1 + part;
  else if (extension == "BUP" && part == 0) position = 11;
  else return kNotDvd;
  // Positions run from 0 to 11, so 16 keys per title set keep the sets apart: VTS_01_0.IFO is 16,
  // VTS_01_1.VOB 18, VTS_01_0.BUP 27 and VTS_02_0.IFO 32.
  return titleSet * 16 + position;
}

}  // namespace burnkit
