/*
 * Lays out program-stream sectors in MPEG-1 or MPEG-2 form. Pack and system headers are built into
 * records beforehand; WriteSector copies the ones it is given into space reserved in the output,
 * adds a packet header and payload, and fills what is left so that the sector comes out at exactly
 * the configured size. PacketPayloadSize works out the payload room without writing anything. The
 * MPEG version set at construction selects the header layouts throughout.
 */
#include "mux/ps_writer.h"

#include <cstring>

namespace {

void PutStartCode(uint8_t* position, uint8_t code) {
  position[0] = 0x00;
  position[1] = 0x00;
  position[2] = 0x01;
  position[3] = code;
}

void PutBigEndian16(uint8_t* position, uint32_t value) {
  position[0] = static_cast<uint8_t>(value >> 8);
  position[1] = static_cast<uint8_t>(value);
}

// The two-byte P-STD buffer field; the marker bits go in front of the scale.
void PutBufferField(uint8_t* position, uint8_t markers, int scale, int sizeCode) {
  // The size code has 13 bits, its top five below the scale in bit 5; a code of 8192 or more would
  // spill into the scale. Markers 0x40, scale 1 and code 230 give 60 E6.
  position[0] = static_cast<uint8_t>(markers | scale << 5 | sizeCode >> 8);
  position[1] = static_cast<uint8_t>(sizeCode);
}

}  // namespace

// The prefix nibble tells a decoder what it reads: 2 for a lone PTS, 3 for a PTS with a DTS behind
// it, 1 for that DTS. Other flags write nothing and return p unchanged.
uint8_t* CProgramStreamWriter::PutTimestamps(uint8_t* p, Ticks pts, Ticks dts, int timestampFlags) {
  if (timestampFlags == kPtsOnly) {
    EncodeTimestamp(pts, 2, p);
    return p + 5;
  }
  if (timestampFlags == kPtsAndDts) {
    EncodeTimestamp(pts, 3, p);
    EncodeTimestamp(dts, 1, p + 5);
    return p + 10;
  }
  return p;
}

// Keeps a reference, so the output must outlive the writer. The version must be 1 or 2, because
// some methods test for 1 and others for 2.
CProgramStreamWriter::CProgramStreamWriter(int mpegVersion, uint32_t sectorSize, CSegmentedFileOutput& output,
                                           int64_t maxSegmentSize)
    : output_(output),
      mpegVersion_(mpegVersion),
      sectorSize_(sectorSize),
      maxSegmentSize_(maxSegmentSize) {}

void CProgramStreamWriter::EncodeTimestamp(Ticks ticks, int prefix, uint8_t* position) {
  // The 90 kHz value wraps at 33 bits and is split 3, 15 and 15, each part closed by a marker bit.
  // With prefix 2, a value of 90000 becomes 21 00 05 BF 21.
  const uint64_t v = static_cast<uint64_t>(ticks / kTicksPer90kHz) & 0x1FFFFFFFFull;
  position[0] = static_cast<uint8_t>(prefix << 4 | (v >> 30 & 0x07) << 1 | 1);
  position[1] = static_cast<uint8_t>(v >> 22);
  position[2] = static_cast<uint8_t>((v >> 15 & 0x7F) << 1 | 1);
  position[3] = static_cast<uint8_t>(v >> 7);
  position[4] = static_cast<uint8_t>((v & 0x7F) << 1 | 1);
}

void CProgramStreamWriter::EncodeScr(Ticks ticks, uint8_t* position) {
  const uint64_t base = static_cast<uint64_t>(ticks / kTicksPer90kHz) & 0x1FFFFFFFFull;
  // The remainder lost by the 90 kHz division goes into the nine-bit extension, which gives the
  // SCR its finer resolution. Base 90000 with remainder 0 becomes 44 00 16 FC 84 01.
  const uint32_t extension = static_cast<uint32_t>(ticks % kTicksPer90kHz);
  position[0] = static_cast<uint8_t>(0x44 | (base >> 30 & 0x07) << 3 | (base >> 28 & 0x03));
  position[1] = static_cast<uint8_t>(base >> 20);
  position[2] = static_cast<uint8_t>((base >> 15 & 0x1F) << 3 | 0x04 | (base >> 13 & 0x03));
  position[3] = static_cast<uint8_t>(base >> 5);
  position[4] = static_cast<uint8_t>((base & 0x1F) << 3 | 0x04 | (extension >> 7 & 0x03));
  position[5] = static_cast<uint8_t>((extension & 0x7F) << 1 | 1);
}

int CProgramStreamWriter::BuildPackHeader(PackHeaderRecord& record, Ticks scr, uint32_t muxRate) {
  uint8_t* b = record.buffer;
  PutStartCode(b, 0xBA);
  if (mpegVersion_ == 2) {
    EncodeScr(scr, b + 4);
    b[10] = static_cast<uint8_t>(muxRate >> 14);
    b[11] = static_cast<uint8_t>(muxRate >> 6);
    b[12] = static_cast<uint8_t>((muxRate & 0x3F) << 2 | 0x03);
    // Reserved bits set and a pack stuffing length of 0, so the header ends here.
    b[13] = 0xF8;
    record.length = 14;
  } else {
    // An MPEG-1 SCR has the five-byte shape of a timestamp and no extension, hence the shorter
    // header.
    EncodeTimestamp(scr, 2, b + 4);
    b[9] = static_cast<uint8_t>(0x80 | (muxRate >> 15 & 0x7F));
    b[10] = static_cast<uint8_t>(muxRate >> 7);
    b[11] = static_cast<uint8_t>((muxRate & 0x7F) << 1 | 1);
    record.length = 12;
  }
  record.SCR = scr;
  return record.length;
}

int CProgramStreamWriter::BuildSystemHeader(SystemHeaderRecord& record, uint32_t rateBound, bool fixed, bool csps,
                                            bool audioLock, bool videoLock,
                                            const std::vector<const CPacketSource*>& sources) {
  int audioBound = 0, videoBound = 0;
  for (const CPacketSource* source : sources) {
    const int id = source->streamId;
    if ((id & 0xF0) == 0xC0 || id == kPrivateStream1) ++audioBound;
    if ((id & 0xF0) == 0xE0 || id == 0xB9) ++videoBound;
  }
  uint8_t* b = record.buffer;
  PutStartCode(b, 0xBB);
  b[6] = static_cast<uint8_t>(0x80 | (rateBound >> 15 & 0x7F));
  b[7] = static_cast<uint8_t>(rateBound >> 7);
  b[8] = static_cast<uint8_t>((rateBound & 0x7F) << 1 | 1);
  b[9] = static_cast<uint8_t>(audioBound << 2 | fixed << 1 | csps);
  b[10] = static_cast<uint8_t>(audioLock << 7 | videoLock << 6 | 0x20 | videoBound);
  b[11] = 0xFF;
  uint8_t* p = b + 12;
  // Three bytes per stream after 12 fixed ones; the 256-byte record has room for 81 entries.
  for (const CPacketSource* source : sources) {
    p[0] = static_cast<uint8_t>(source->streamId);
    PutBufferField(p + 1, 0xC0, source->bufferScale, source->BufferSizeCode());
    p += 3;
  }
  record.length = static_cast<int>(p - b);
  // The length field leaves out the start code and itself: two streams make 18 bytes and a field
  // of 12.
  PutBigEndian16(b + 4, static_cast<uint32_t>(record.length - 6));
  return record.length;
}

uint32_t CProgramStreamWriter::PacketPayloadSize(const CPacketSource& source, const PackHeaderRecord* pack,
                                                 const SystemHeaderRecord* system, bool buffers, bool pts,
                                                 bool dts) const {
  int64_t size = static_cast<int64_t>(sectorSize_) - source.zeroStuffing - 6;
  if (pack) size -= pack->length;
  if (system) size -= system->length;
  if (mpegVersion_ == 2) {
    // The 3 are the two flag bytes and the header data length; the buffer field costs a further
    // extension flag byte. A 2324-byte sector with a 14-byte pack header and a PTS, without zero
    // stuffing, leaves 2324 - 6 - 14 - 3 - 5 = 2296.
    size -= 3 + (buffers ? 3 : 0) + (pts ? 5 : 0) + (dts ? 5 : 0);
  } else {
    size -= (buffers ? 2 : 0) + (pts ? 5 : 0) + (dts ? 5 : 0) + (!pts && !dts ? 1 : 0);
  }
  return static_cast<uint32_t>(size);
}

uint8_t* CProgramStreamWriter::CopyHeaders(uint8_t* sector, const PackHeaderRecord* pack,
                                           const SystemHeaderRecord* system) const {
  uint8_t* p = sector;
  if (pack) {
    std::memcpy(p, pack->buffer, pack->length);
    p += pack->length;
  }
  if (system) {
    std::memcpy(p, system->buffer, system->length);
    p += system->length;
  }
  return p;
}

uint8_t* CProgramStreamWriter::BuildPacketHeader(uint8_t* position, const CPacketSource& source, bool buffers,
                                                 Ticks pts, Ticks dts, int timestampFlags,
                                                 uint8_t*& headerDataLength) const {
  PutStartCode(position, static_cast<uint8_t>(source.streamId));
  // Skips the length field, which WriteSector fills in once payload and stuffing are known.
  uint8_t* p = position + 6;
  headerDataLength = nullptr;
  if (mpegVersion_ == 1) {
    if (buffers) {
      PutBufferField(p, 0x40, source.bufferScale, source.BufferSizeCode());
      p += 2;
    }
    if (timestampFlags == kNoTimestamps) *p++ = 0x0F;
    return PutTimestamps(p, pts, dts, timestampFlags);
  }
  // An MPEG-2 padding packet has no flag bytes or header data, so its contents follow the length
  // directly.
  if (source.streamId == kPaddingStream) return p;
  *p++ = 0x81;
  *p++ = static_cast<uint8_t>(timestampFlags << 6 | (buffers ? 1 : 0));
  headerDataLength = p++;
  uint8_t* const dataStart = p;
  p = PutTimestamps(p, pts, dts, timestampFlags);
  // The extension must come after the timestamps, in the order of the flags announcing them.
  if (buffers) {
    *p++ = 0x1E;
    PutBufferField(p, 0x40, source.bufferScale, source.BufferSizeCode());
    p += 2;
  }
  while (static_cast<uint32_t>(p - dataStart) < source.minHeaderData) *p++ = 0xFF;
  *headerDataLength = static_cast<uint8_t>(p - dataStart);
  return p;
}

// Needs rest to be at least 7 for the MPEG-1 branch; WriteSector calls it from 10 up. A rest of
// 100 gets a length field of 94.
void CProgramStreamWriter::FillWithPadding(uint8_t* position, uint32_t rest) const {
  PutStartCode(position, kPaddingStream);
  PutBigEndian16(position + 4, rest - 6);
  if (mpegVersion_ == 2) {
    std::memset(position + 6, 0xFF, rest - 6);
  } else {
    position[6] = 0x0F;
    std::memset(position + 7, 0xFF, rest - 7);
  }
}

// A lent payload goes out by reference between the sector's own bytes: the
// headers before it and whatever follows it, built where it would have lain.
uint32_t CProgramStreamWriter::WriteSector(const PackHeaderRecord* pack, const SystemHeaderRecord* system,
                                           uint32_t maxPayload, CPacketSource& source, bool buffers, bool endCode,
                                           Ticks pts, Ticks dts, int timestampFlags) {
  // Reserves the whole sector even when the payload is lent, since the space asked for has to
  // cover lent bytes too.
  uint8_t* const sector = output_.Space(sectorSize_);
  uint8_t* const packet = CopyHeaders(sector, pack, system);
  uint8_t* headerDataLength = nullptr;
  uint8_t* const payload = BuildPacketHeader(packet, source, buffers, pts, dts, timestampFlags, headerDataLength);
  const uint32_t space = sectorSize_ - source.zeroStuffing - (endCode ? 4 : 0) -
                         static_cast<uint32_t>(payload - sector);
  // A maxPayload of 0 means no limit beyond the sector itself.
  const uint32_t budget = (maxPayload == 0 || maxPayload >= space) ? space : maxPayload;
  const bool lending = source.LendsPayload();
  const std::span<const uint8_t> lent = lending ? source.LendPayload(budget) : std::span<const uint8_t>{};
  const uint32_t n = lending ? static_cast<uint32_t>(lent.size()) : source.ReadPayload(payload, budget);
  // Unsigned, so the source must not deliver more than its budget.
  uint32_t rest = space - n;
  uint8_t* end = lending ? payload : payload + n;  // the sector's own bytes so far
  uint32_t stuffing = 0;
  // A gap of up to nine bytes is closed by stuffing inside this packet; from ten on it gets a
  // padding packet of its own.
  if (rest >= 1 && rest <= 9) {
    // MPEG-1 stuffing belongs right after the length field, so the rest of the header moves up
    // with any copied payload. MPEG-2 stuffing ends the header data, so only the payload moves and
    // the header data length grows.
    uint8_t* const gap = mpegVersion_ == 1 ? packet + 6 : payload;
    std::memmove(gap + rest, gap, static_cast<size_t>(end - gap));
    std::memset(gap, 0xFF, rest);
    if (headerDataLength) *headerDataLength = static_cast<uint8_t>(*headerDataLength + rest);
    end += rest;
    stuffing = rest;
    rest = 0;
  }
  // Computed from n rather than from end, because lent bytes are not in the sector. A 14-byte
  // header, 4 stuffing bytes and 2000 of payload give 2012.
  PutBigEndian16(packet + 4, static_cast<uint32_t>(payload + stuffing + n - (packet + 6)));
  // Taken before padding and end code are added: this is where the lent bytes belong in the file.
  uint8_t* const headersEnd = lending ? end : nullptr;
  if (rest >= 10) {
    FillWithPadding(end, rest);
    end += rest;
  }
  if (endCode) {
    std::memcpy(end, kProgramEndCode, 4);
    end += 4;
  }
  std::memset(end, 0x00, source.zeroStuffing);
  end += source.zeroStuffing;
  if (!lending) {
    output_.Commit(sectorSize_);
    return n;
  }
  // The order of these calls is the order in the file. In a 2048-byte sector with 30 header bytes
  // and 2000 lent, they pass on 30, 2000 and 18.
  output_.Commit(static_cast<size_t>(headersEnd - sector));
  output_.Lend(lent);
  output_.Commit(static_cast<size_t>(end - headersEnd));
  return n;
}

// A limit of 0 or less never splits. Bytes still in the output's write buffer are not in
// CurrentSize, so a segment can run past the limit before this turns true.
bool CProgramStreamWriter::SegmentFull() const {
  return maxSegmentSize_ > 0 && output_.CurrentSize() > maxSegmentSize_;
}
