// Names and labels as the two file systems of the disc take them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace burnkit {

// Upper case (ASCII letters only; other characters are kept).
std::string UpperCaseName(std::string_view name);

// An ISO 9660 level-1 file identifier "NAME.EXT;1" (or a directory's "NAME"):
// d-characters only, base cut to 8 and extension to 3 characters.
std::string IsoFileIdentifier(std::string_view name, bool isFolder);

// The ISO 9660 volume identifier: A-Z, 0-9 and '_', at most 32 characters.
std::string IsoVolumeLabel(std::string_view label);

// Where a VIDEO_TS file stands in DVD order: the video manager's IFO, menu VOB
// and BUP, then per title set its IFO, menu VOB, title VOBs and BUP. Names
// that are none of these sort after all of them.
std::uint32_t DvdOrderKey(std::string_view upperCaseName);

}  // namespace burnkit
