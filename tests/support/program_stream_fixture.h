// Program streams laid out like the multiplexer's DVD profile, for tests of
// the authoring: 2,048-byte packs, a navigation pack (system header and two
// empty private-stream-2 packets) at the start of every VOBU, one PES packet
// per pack (video on 0xE0, AC-3 in private stream 1), stuffing or padding
// where a packet falls short, and a last pack with the program end code.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace testps {

constexpr int kSectorSize = 2048;
using Sector = std::array<uint8_t, kSectorSize>;

// The SCR of a sector at the given position at 1,260,000 bytes per second.
uint32_t ScrOfSector(int64_t sector);

Sector NavigationSector(uint32_t scr);
// One packet of stream id (E0, BD, C0..) with as much of payload as fits;
// stuffing or a padding packet fill the rest. Returns the bytes taken.
Sector PacketSector(uint32_t scr, int streamId, const uint8_t* payload, int size, int& taken,
                    std::optional<uint32_t> pts = {}, std::optional<uint32_t> dts = {});
// A padding packet up to byte 2,043 and the program end code.
Sector EndSector(uint32_t scr);

// Elementary-stream pieces an MPEG-2 video scanner looks at.
std::vector<uint8_t> SequenceHeader(int width, int height, int aspectCode, int frameRateCode);
std::vector<uint8_t> SequenceExtension();
std::vector<uint8_t> SequenceDisplayExtension(int videoFormat);
std::vector<uint8_t> GopHeader();
// codingType 1 I, 2 P, 3 B; a frame picture (two fields).
std::vector<uint8_t> PictureHeader(int temporalRef, int codingType);
// An AC-3 frame header (48 kHz, the given acmod and lfe) padded to frameBytes.
std::vector<uint8_t> Ac3Frame(int acmod, bool lfe, int frameBytes);

struct StreamSpec {
  int vobus = 5;
  int sectorsPerVobu = 20;  // the navigation pack included
  int picturesPerVobu = 12;
  int width = 720;
  int height = 576;
  int aspectCode = 3;       // MPEG-2: 2 is 4:3, 3 is 16:9
  int frameRateCode = 3;    // 3 is 25 frames/s, 4 is 29.97
  int ticksPerPicture = 3600;
  int audioEvery = 0;       // every nth sector of a VOBU is AC-3 audio; 0 none
  int leadingSectors = 0;   // video sectors before the first navigation pack
  uint32_t scrStart = 0;
  uint32_t ptsStart = 45000;
  bool endSector = true;    // the last sector carries the program end code
};

std::vector<Sector> MakeProgramStream(const StreamSpec& spec);
void WriteSectors(const std::filesystem::path& path, const std::vector<Sector>& sectors);

}  // namespace testps
