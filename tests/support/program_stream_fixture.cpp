/*
 * Builds MPEG-2 program streams in memory, one 2,048-byte pack per sector, and writes them to a
 * file. MakeProgramStream takes each sector's clock value from the number of sectors already
 * appended, so sectors have to be made and appended one at a time, in order. Every sector starts
 * with PackHeader, which clears it; the packet writers after it count on those zeros for the start
 * of each start code. Picture data is real headers followed by filler bytes, meant to be scanned
 * rather than decoded.
 */
#include "tests/support/program_stream_fixture.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace testps {
namespace {

constexpr int kMuxRate = 1260000;  // bytes per second
// An AC-3 frame holds 1,536 samples, 32 ms at 48 kHz. At 192 kbit/s that is 768 bytes, and on the
// 90 kHz clock 2,880 ticks.
constexpr int kAc3FrameBytes = 768;
constexpr int kAc3FrameTicks = 2880;

// Spreads the clock base over five bytes with marker bits between its parts and leaves the 27 MHz
// extension at 0. The field has 33 bits, so the top one is 0 here. An SCR of 146 becomes 44 00 04
// 04 94 01.
void PutScr(uint8_t* p, uint32_t scr) {
  const uint64_t base = scr;
  p[0] = static_cast<uint8_t>(0x44 | ((base >> 30) & 7) << 3 | ((base >> 28) & 3));
  p[1] = static_cast<uint8_t>(base >> 20);
  p[2] = static_cast<uint8_t>(((base >> 15) & 0x1F) << 3 | 0x04 | ((base >> 13) & 3));
  p[3] = static_cast<uint8_t>(base >> 5);
  p[4] = static_cast<uint8_t>((base & 0x1F) << 3 | 0x04);
  p[5] = 0x01;
}

// Splits the time into parts of 3, 15 and 15 bits, each followed by a marker bit. The prefix is 2
// for a PTS alone, 3 for a PTS with a DTS after it, and 1 for that DTS. With prefix 2, 45000
// becomes 21 00 03 5F 91.
void PutTimestamp(uint8_t* p, int prefix, uint32_t t) {
  p[0] = static_cast<uint8_t>(prefix << 4 | ((t >> 30) & 3) << 1 | 1);
  p[1] = static_cast<uint8_t>(t >> 22);
  p[2] = static_cast<uint8_t>(((t >> 15) & 0x7F) << 1 | 1);
  p[3] = static_cast<uint8_t>(t >> 7);
  p[4] = static_cast<uint8_t>((t & 0x7F) << 1 | 1);
}

void PutBE16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

int PackHeader(Sector& s, uint32_t scr) {
  s.fill(0);
  s[2] = 1;
  s[3] = 0xBA;
  PutScr(&s[4], scr);
  // The rate is stated in units of 50 bytes per second: 25,200, stored in 22 bits with two marker
  // bits after them as 01 89 C3.
  const int rate = kMuxRate / 50;
  s[10] = static_cast<uint8_t>(rate >> 14);
  s[11] = static_cast<uint8_t>(rate >> 6);
  s[12] = static_cast<uint8_t>((rate & 0x3F) << 2 | 3);
  s[13] = 0xF8;
  return 14;
}

// Fills the bytes from at up to, but not including, end. The length field leaves out the 6 bytes
// up to and including itself, so the range must hold at least 6.
void Padding(Sector& s, int at, int end) {
  s[at + 2] = 1;
  s[at + 3] = 0xBE;
  PutBE16(&s[at + 4], end - at - 6);
  std::fill(s.begin() + at + 6, s.begin() + end, 0xFF);
}

void PrivateStream2(Sector& s, int at, int end) {
  s[at + 2] = 1;
  s[at + 3] = 0xBF;
  PutBE16(&s[at + 4], end - at - 6);
  s[at + 6] = 0x81;
}

}  // namespace

// The 64-bit sector number keeps the product from overflowing, which 32 bits would do from sector
// 12 on. Multiplying before dividing keeps rounding from adding up: sector 1 is at 146 and sector
// 7 at exactly 1,024.
uint32_t ScrOfSector(int64_t sector) { return static_cast<uint32_t>(sector * kSectorSize * 90000 / kMuxRate); }

Sector NavigationSector(uint32_t scr) {
  Sector s;
  PackHeader(s, scr);
  const uint8_t system[24] = {0, 0, 1, 0xBB, 0x00, 0x12, 0x80, 0xC4, 0xE1, 0x04, 0xE1, 0xFF,
                              0xB9, 0xE0, 0xE8, 0xB8, 0xC0, 0x20, 0xBD, 0xE0, 0x3A, 0xBF, 0xE0, 0x02};
  const int rate = kMuxRate / 50;
  std::memcpy(&s[14], system, sizeof system);
  // The rate bound sits between two marker bits and is written over the table's bytes, so it
  // follows kMuxRate.
  s[20] = static_cast<uint8_t>(0x80 | rate >> 15);
  s[21] = static_cast<uint8_t>(rate >> 7);
  s[22] = static_cast<uint8_t>(rate << 1 | 1);
  // The pack header and the 24-byte system header end at byte 37. The two packets get the lengths
  // 980 and 1,018 and end exactly with the sector.
  PrivateStream2(s, 38, 1024);
  PrivateStream2(s, 1024, 2048);
  return s;
}

// Lays out the pack header, 9 fixed packet bytes, 5 bytes per timestamp and then the payload,
// which leaves room for 2,025 bytes without timestamps. A dts needs a pts as well, because its
// place at byte 14 is behind the PTS.
Sector PacketSector(uint32_t scr, int streamId, const uint8_t* payload, int size, int& taken,
                    std::optional<uint32_t> pts, std::optional<uint32_t> dts) {
  Sector s;
  int at = PackHeader(s, scr);
  const int packet = at;
  s[at + 2] = 1;
  s[at + 3] = static_cast<uint8_t>(streamId);
  s[at + 6] = 0x81;
  s[at + 7] = static_cast<uint8_t>((pts ? 0x80 : 0) | (dts ? 0x40 : 0));
  int header = 0;
  if (pts) PutTimestamp(&s[at + 9], dts ? 3 : 2, *pts), header += 5;
  if (dts) PutTimestamp(&s[at + 14], 1, *dts), header += 5;
  at += 9 + header;
  const int space = kSectorSize - at;
  taken = std::min(space, size);
  int stuffing = space - taken;
  // A padding packet needs 6 bytes for its own header, so a small gap cannot hold one. Gaps of 1
  // to 9 bytes become stuffing ahead of the payload instead, which moves the payload to end with
  // the sector: 2,020 bytes without timestamps get 5 stuffing bytes.
  if (stuffing > 0 && stuffing < 10) {  // inside the header
    std::fill(s.begin() + at, s.begin() + at + stuffing, 0xFF);
    header += stuffing;
    at += stuffing;
    stuffing = 0;
  }
  s[packet + 8] = static_cast<uint8_t>(header);
  std::memcpy(&s[at], payload, taken);
  const int end = at + taken;
  PutBE16(&s[packet + 4], end - packet - 6);
  if (stuffing) Padding(s, end, kSectorSize);
  return s;
}

Sector EndSector(uint32_t scr) {
  Sector s;
  PackHeader(s, scr);
  // Padding stops at 2,044 because the end code takes the last four bytes; its two leading zeros
  // are left from PackHeader.
  Padding(s, 14, 2044);
  s[2046] = 1;
  s[2047] = 0xB9;
  return s;
}

// Width and height take 12 bits each and share the middle byte: 720x576 becomes 2D 02 40.
std::vector<uint8_t> SequenceHeader(int width, int height, int aspectCode, int frameRateCode) {
  return {0, 0, 1, 0xB3, static_cast<uint8_t>(width >> 4),
          static_cast<uint8_t>((width & 0xF) << 4 | height >> 8), static_cast<uint8_t>(height),
          static_cast<uint8_t>(aspectCode << 4 | frameRateCode), 0x04, 0x93, 0xE0, 0x18};
}

std::vector<uint8_t> SequenceExtension() { return {0, 0, 1, 0xB5, 0x14, 0x8A, 0x00, 0x01, 0x00, 0x00}; }

std::vector<uint8_t> SequenceDisplayExtension(int videoFormat) {
  return {0, 0, 1, 0xB5, static_cast<uint8_t>(0x20 | videoFormat << 1), 0x2D, 0x00, 0x02, 0x40, 0x00};
}

std::vector<uint8_t> GopHeader() { return {0, 0, 1, 0xB8, 0x00, 0x08, 0x00, 0x40}; }

// The 10-bit temporal reference spans two bytes, with the coding type below its last two bits:
// reference 5 and type 2 give 01 50.
std::vector<uint8_t> PictureHeader(int temporalRef, int codingType) {
  // The picture header, then a picture coding extension of a frame picture.
  return {0, 0, 1, 0x00, static_cast<uint8_t>(temporalRef >> 2),
          static_cast<uint8_t>((temporalRef & 3) << 6 | codingType << 3), 0xFF, 0xF8,
          0, 0, 1, 0xB5, 0x8F, 0xFF, 0xF3, 0x80, 0x80};
}

std::vector<uint8_t> Ac3Frame(int acmod, bool lfe, int frameBytes) {
  std::vector<uint8_t> frame(frameBytes, 0);
  frame[0] = 0x0B;
  frame[1] = 0x77;
  frame[4] = 0x14;  // 48 kHz, 192 kbit/s
  frame[5] = 0x40;  // bsid 8, bsmod 0
  int bits = acmod << 13;
  // The LFE flag has no fixed place: it follows up to two optional 2-bit fields, whose presence
  // depends on acmod. For acmod 7 both mix levels come first, so the flag lands in bit 8 and the
  // two bytes are E1 00.
  int bit = 13;
  if ((acmod & 1) && acmod != 1) bit -= 2;
  if (acmod & 4) bit -= 2;
  if (acmod == 2) bit -= 2;
  if (lfe) bits |= 1 << (bit - 1);
  frame[6] = static_cast<uint8_t>(bits >> 8);
  frame[7] = static_cast<uint8_t>(bits);
  return frame;
}

namespace {

// Writes the AC-3 frames of an endless 2-channel stream into packets.
class Ac3Source {
 public:
  explicit Ac3Source(uint32_t pts) : firstPts_(pts), frame_(Ac3Frame(2, false, kAc3FrameBytes)) {}

  Sector Next(uint32_t scr) {
    // What remains after the pack header, packet header, PTS and 4 substream bytes is 2,016 bytes,
    // so the packet fills its sector with no stuffing.
    const int room = kSectorSize - 14 - 9 - 5 - 4;
    std::vector<uint8_t> payload(4 + room);
    payload[0] = 0x80;
    const int64_t begin = bytes_;
    // Frames run on across packets, so the count, the pointer and the PTS refer to the first frame
    // that begins here. The second packet starts at byte 2,016, inside frame 2; it reports 3
    // frames, the first being frame 3 at pointer 289, counted from 1, with a PTS 8,640 ticks after
    // the start.
    int64_t firstFrame = (begin + kAc3FrameBytes - 1) / kAc3FrameBytes;
    const int64_t lastFrame = (begin + room - 1) / kAc3FrameBytes;
    const int frames = static_cast<int>(lastFrame - firstFrame + 1);
    payload[1] = static_cast<uint8_t>(frames);
    PutBE16(&payload[2], static_cast<int>(firstFrame * kAc3FrameBytes - begin) + 1);
    for (int i = 0; i < room; ++i) payload[4 + i] = frame_[(begin + i) % kAc3FrameBytes];
    bytes_ += room;
    int taken = 0;
    return PacketSector(scr, 0xBD, payload.data(), static_cast<int>(payload.size()), taken,
                        static_cast<uint32_t>(firstPts_ + firstFrame * kAc3FrameTicks));
  }

 private:
  uint32_t firstPts_;
  std::vector<uint8_t> frame_;
  int64_t bytes_ = 0;
};

std::vector<uint8_t> PictureData(const StreamSpec& spec, int picture) {
  std::vector<uint8_t> data;
  if (picture == 0) {
    auto append = [&data](const std::vector<uint8_t>& piece) {
      for (uint8_t b : piece) data.push_back(b);
    };
    append(SequenceHeader(spec.width, spec.height, spec.aspectCode, spec.frameRateCode));
    append(SequenceExtension());
    append(GopHeader());
  }
  for (uint8_t b : PictureHeader(picture, picture == 0 ? 1 : 2)) data.push_back(b);
  data.resize(data.size() + 64, 0x11);
  return data;
}

}  // namespace

std::vector<Sector> MakeProgramStream(const StreamSpec& spec) {
  std::vector<Sector> sectors;
  // Reads the size at the moment of the call, which is the index of the sector about to be
  // appended.
  auto scr = [&] { return spec.scrStart + ScrOfSector(static_cast<int64_t>(sectors.size())); };
  Ac3Source audio(spec.ptsStart);
  // The 4,000 bytes asked for below exceed what a packet holds, so these sectors come out full.
  // PacketSector copies at most 2,025 of them, which this buffer covers.
  const std::vector<uint8_t> filler(kSectorSize, 0x22);
  int taken = 0;
  for (int i = 0; i < spec.leadingSectors; ++i) sectors.push_back(PacketSector(scr(), 0xE0, filler.data(), 4000, taken));
  for (int v = 0; v < spec.vobus; ++v) {
    // With the defaults a VOBU lasts 12 times 3,600 ticks, so the second one starts at 45,000 +
    // 43,200 = 88,200.
    const uint32_t pts = spec.ptsStart + static_cast<uint32_t>(v * spec.picturesPerVobu * spec.ticksPerPicture);
    sectors.push_back(NavigationSector(scr()));
    int picture = 0;
    for (int i = 1; i < spec.sectorsPerVobu; ++i) {
      // Audio takes its sectors first, pictures follow one per sector, and filler video uses up
      // the rest. With the default 20 sectors and no audio, that is 12 pictures and 7 filler
      // sectors after the navigation pack.
      if (spec.audioEvery && i % spec.audioEvery == 0) {
        sectors.push_back(audio.Next(scr()));
      } else if (picture < spec.picturesPerVobu) {
        const std::vector<uint8_t> data = PictureData(spec, picture);
        std::optional<uint32_t> stamp;
        // Only the first picture is stamped, with PTS and DTS equal.
        if (picture == 0) stamp = pts;
        sectors.push_back(PacketSector(scr(), 0xE0, data.data(), static_cast<int>(data.size()), taken, stamp, stamp));
        ++picture;
      } else {
        sectors.push_back(PacketSector(scr(), 0xE0, filler.data(), 4000, taken));
      }
    }
  }
  if (spec.endSector) sectors.push_back(EndSector(scr()));
  return sectors;
}

void WriteSectors(const std::filesystem::path& path, const std::vector<Sector>& sectors) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const Sector& s : sectors) out.write(reinterpret_cast<const char*>(s.data()), s.size());
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace testps
