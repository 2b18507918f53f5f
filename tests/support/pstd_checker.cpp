/*
 * Compares when the bytes of a program stream arrive with when a decoder needs them. ListStream
 * turns mpegdemux's text listing into packs and packets; CheckStream then extracts the elementary
 * streams, cuts them into units and hands both views to Replay. Replay links the two by byte
 * position: a packet's payload covers a range of the elementary stream, so the packet's times
 * reach the units in that range.
 */
#include "tests/support/pstd_checker.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>

extern "C" {
#include <inttypes.h>
#include <a52dec/a52.h>
}

namespace pstd {
namespace {

// Only standard output is captured, so a command that reports on standard error must redirect it
// itself. The shell answers 127 for a command it cannot find, which throws; other exit codes are
// accepted.
std::string Run(const std::string& command) {
  std::string output;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
  const int status = pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) throw std::runtime_error("failed: " + command);
  return output;
}

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// A file that cannot be opened reads as an empty vector, not as an error.
std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One access unit of an elementary stream: its bytes and decoding time.
struct Unit {
  int64_t start;
  int64_t end;
  // In 27 MHz ticks; stays -1 while no timestamp reaches the unit.
  int64_t dts = -1;
};

bool IsStartCode(const std::vector<uint8_t>& es, size_t at) {
  return at + 3 < es.size() && es[at] == 0 && es[at + 1] == 0 && es[at + 2] == 1;
}

// Pictures from mpeg2dec's report; each begins at the sequence or GOP header
// in front of its picture start code, and ends where the next begins.
std::vector<Unit> VideoUnits(const std::filesystem::path& es, double& frameRate) {
  const std::string report = Run("mpeg2dec -o null -v " + Quoted(es) + " 2>&1");
  const std::vector<uint8_t> bytes = ReadAll(es);
  std::smatch match;
  if (std::regex_search(report, match, std::regex(R"(fps ([0-9.]+))"))) frameRate = std::stod(match[1]);
  std::vector<Unit> units;
  std::istringstream lines(report);
  std::string line;
  const std::regex picture(R"(^\s*([0-9a-f]+) PICTURE )");
  while (std::getline(lines, line)) {
    if (!std::regex_search(line, match, picture)) continue;
    // The reported offset need not be the picture's first byte, so the search steps back from it
    // to the nearest picture start code, or to 0 when there is none.
    size_t at = std::stoul(match[1], nullptr, 16);
    while (at > 0 && !(IsStartCode(bytes, at) && bytes[at + 3] == 0x00)) --at;
    // Headers in front of the picture belong to it, back to the last slice.
    size_t start = at;
    // Walks back no further than just behind the previous unit's first start code, so two units
    // cannot claim the same header. A slice code (01 to AF) ends the walk because it is data of
    // the previous picture; sequence, GOP and extension codes move the start back.
    for (size_t back = at; back-- > (units.empty() ? 0 : static_cast<size_t>(units.back().start) + 4);) {
      if (!IsStartCode(bytes, back)) continue;
      const uint8_t code = bytes[back + 3];
      if (code >= 0x01 && code <= 0xAF) break;
      if (code == 0xB3 || code == 0xB8 || code == 0xB5) start = back;
    }
    units.push_back(Unit{static_cast<int64_t>(start), 0});
  }
  for (size_t i = 0; i < units.size(); ++i)
    units[i].end = i + 1 < units.size() ? units[i + 1].start : static_cast<int64_t>(bytes.size());
  // Bytes in front of the first header count towards the first picture, so the units cover the
  // stream without a hole.
  if (!units.empty()) units.front().start = 0;
  return units;
}

std::vector<Unit> Ac3Units(const std::filesystem::path& es, int& sampleRate) {
  const std::vector<uint8_t> bytes = ReadAll(es);
  std::vector<Unit> units;
  size_t position = 0;
  while (position + 7 <= bytes.size()) {
    int flags = 0, rate = 0, bitRate = 0;
    // liba52 needs 7 header bytes, hence the loop's bound, and returns the frame length. A 0 means
    // no valid header, and the scan ends there instead of searching on.
    const int length = a52_syncinfo(const_cast<uint8_t*>(&bytes[position]), &flags, &rate, &bitRate);
    if (length == 0) break;
    sampleRate = rate;
    units.push_back(Unit{static_cast<int64_t>(position), static_cast<int64_t>(position + length)});
    position += length;
  }
  return units;
}

// Where each packet's payload lies in its elementary stream.
struct Payload {
  const Packet* packet;
  int64_t esStart;
  int64_t bytes;
  int64_t arrival;  // 27 MHz, when its last byte has arrived
  int64_t stamp;    // 90 kHz decoding time of the first unit starting in it; -1: none
};

int64_t Ticks27(int64_t ticks90) { return ticks90 * 300; }

void Note(StreamReport& report, const std::string& text) {
  if (report.problems.size() < 5) report.problems.push_back(text);
}

StreamReport Replay(const Layout& layout, const std::vector<uint8_t>& vob, int streamId, int substream,
                    std::vector<Unit> units, int64_t unitTicks27) {
  StreamReport report;
  report.accessUnits = static_cast<int>(units.size());
  std::vector<Payload> payloads;
  int64_t esPosition = 0;
  for (const Packet& packet : layout.packets) {
    if (packet.streamId != streamId || packet.substream != substream) continue;
    const size_t at = static_cast<size_t>(packet.offset);
    const int flags = vob[at + 7];
    const int headerLength = vob[at + 8];
    const bool hasDts = (flags >> 6) == 3;
    // Bytes in front of the payload: 9 fixed ones, the optional fields whose length is in byte 8,
    // and 4 of the substream's own header.
    int64_t header = 9 + headerLength + (substream >= 0 ? 4 : 0);
    if (flags & 0x01) {  // PES extension with the P-STD buffer field
      const size_t field = at + 9 + ((flags >> 6) == 3 ? 10 : (flags >> 6) == 2 ? 5 : 0);
      if (vob[field] & 0x10) {
        const int scale = (vob[field + 1] >> 5) & 1;
        // A 13-bit size in steps of 1024 or 128 bytes: 0x60 0xE8 gives scale 1 and code 232, so
        // 232 * 1024 = 237568 bytes. The first non-zero size holds for the whole stream.
        const int code = ((vob[field + 1] & 0x1F) << 8) | vob[field + 2];
        if (report.bufferSize == 0) report.bufferSize = int64_t{code} * (scale ? 1024 : 128);
      }
    }
    const Pack& pack = layout.packs[packet.pack];
    const int64_t bytesPerSecond = pack.muxRate * 50;
    const int64_t endInPack = packet.offset + packet.size - pack.offset;
    // Bytes count from the pack's start at its mux rate. At 25200, or 1260000 bytes per second, a
    // packet ending 2048 bytes into its pack arrives 43885 ticks after the SCR.
    const int64_t arrival = Ticks27(pack.scr) + endInPack * 27000000 / bytesPerSecond;
    payloads.push_back(Payload{&packet, esPosition, packet.size - header, arrival, hasDts ? packet.dts : packet.pts});
    esPosition += packet.size - header;
  }
  // Decoding times: a timestamped packet times the first unit that starts in
  // it; the units after it follow at the unit period.
  for (const Payload& payload : payloads) {
    const int64_t stamp = payload.stamp;
    if (stamp < 0) continue;
    for (Unit& unit : units)
      if (unit.start >= payload.esStart && unit.start < payload.esStart + payload.bytes) {
        // The first unit starting in the payload takes the stamp; a stamp on a packet in which no
        // unit starts is dropped.
        unit.dts = Ticks27(stamp);
        break;
      }
  }
  // Going forward lets one stamp carry over a run of units. Those before the first stamp stay at
  // -1 and are counted as late below.
  for (size_t i = 1; i < units.size(); ++i)
    if (units[i].dts < 0 && units[i - 1].dts >= 0) units[i].dts = units[i - 1].dts + unitTicks27;
  // Delivery in file order, removal at decoding time.
  size_t removed = 0, payloadIndex = 0;
  int64_t fullness = 0, delivered = 0;
  for (const Payload& payload : payloads) {
    // Units leave before the new packet is added, and only if they are complete and due before it
    // arrives. An incomplete or untimed unit holds back those behind it, so its bytes keep
    // counting towards the fullness.
    while (removed < units.size() && units[removed].dts >= 0 && units[removed].dts < payload.arrival &&
           units[removed].end <= delivered) {
      fullness -= units[removed].end - units[removed].start;
      ++removed;
    }
    fullness += payload.bytes;
    delivered += payload.bytes;
    report.peakFullness = std::max(report.peakFullness, fullness);
    if (report.bufferSize && fullness > report.bufferSize) {
      ++report.overflows;
      Note(report, "buffer holds " + std::to_string(fullness) + " bytes after the packet at " +
                       std::to_string(payload.packet->offset));
    }
    ++payloadIndex;
  }
  // Lateness: the packet holding a unit's last byte must have arrived by its
  // decoding time.
  size_t p = 0;
  // Unit ends rise, so p never has to go back: it stops at the first payload that reaches the
  // unit's end.
  for (const Unit& unit : units) {
    while (p < payloads.size() && payloads[p].esStart + payloads[p].bytes < unit.end) ++p;
    if (p == payloads.size() || unit.dts < 0) {
      ++report.late;
      Note(report, "unit at " + std::to_string(unit.start) + " is never completed or timed");
      continue;
    }
    if (payloads[p].arrival > unit.dts) {
      ++report.late;
      Note(report, "unit at " + std::to_string(unit.start) + " completes at " + std::to_string(payloads[p].arrival) +
                       " after its decoding time " + std::to_string(unit.dts));
    }
  }
  return report;
}

}  // namespace

Layout ListStream(const std::filesystem::path& vob) {
  const std::string listing = Run("mpegdemux -l -s 0xe0 -s 0xbd -s 0xbe -s 0xbf -p 0x80 " + Quoted(vob));
  Layout layout;
  std::istringstream lines(listing);
  std::string line;
  const std::regex pack(R"(^([0-9a-f]+): pack\[\d+\]: type=\d scr=(\d+)\[[^\]]*\] mux=(\d+))");
  const std::regex packet(R"(^([0-9a-f]+): packet\[\d+\]: sid=([0-9a-f]{2})(\[([0-9a-f]{2})\])? +\S+ size=(\d+)(.*))");
  const std::regex pts(R"(pts=(\d+))"), dts(R"(dts=(\d+))");
  const std::regex end(R"(^([0-9a-f]+): end)");
  std::smatch match, stamp;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, match, pack)) {
      layout.packs.push_back(Pack{std::stoll(match[1], nullptr, 16), std::stoll(match[2]), std::stoll(match[3])});
    } else if (std::regex_search(line, match, packet)) {
      Packet p{std::stoll(match[1], nullptr, 16), std::stoi(match[2], nullptr, 16),
               match[4].matched ? std::stoi(match[4], nullptr, 16) : -1, std::stoll(match[5]), -1, -1, 0};
      const std::string rest = match[6];
      if (std::regex_search(rest, stamp, pts)) p.pts = std::stoll(stamp[1]);
      if (std::regex_search(rest, stamp, dts)) p.dts = std::stoll(stamp[1]);
      // A packet belongs to the pack listed last before it, so the order of the lines matters.
      p.pack = layout.packs.empty() ? 0 : layout.packs.size() - 1;
      layout.packets.push_back(p);
    } else if (line.find("system header") != std::string::npos) {
      ++layout.systemHeaders;
    }
  }
  // End codes are listed only when no stream is selected.
  std::istringstream ends(Run("mpegdemux -l -k -t -h " + Quoted(vob)));
  while (std::getline(ends, line))
    if (std::regex_search(line, match, end)) {
      ++layout.endCodes;
      layout.endCodeOffset = std::stoll(match[1], nullptr, 16);
    }
  return layout;
}

Report CheckStream(const std::filesystem::path& vob, const std::filesystem::path& scratch) {
  const Layout layout = ListStream(vob);
  const std::vector<uint8_t> bytes = ReadAll(vob);
  const auto videoEs = scratch / "checked.m2v";
  const auto audioEs = scratch / "checked.ac3";
  Run("mpegdemux -d -s 0xe0 " + Quoted(vob) + " " + Quoted(videoEs));
  // With -a mpegdemux drops the substream header, matching the 4 bytes Replay subtracts, so both
  // count the same payload positions.
  Run("mpegdemux -d -a -s 0xbd -p 0x80 " + Quoted(vob) + " " + Quoted(audioEs));
  Report report;
  double frameRate = 25;
  // A stream that is absent or empty leaves its report at the defaults, with 0 access units.
  if (std::filesystem::exists(videoEs) && std::filesystem::file_size(videoEs) > 0) {
    std::vector<Unit> units = VideoUnits(videoEs, frameRate);
    // VideoUnits must have run first, as it replaces the default rate when mpeg2dec states one. At
    // 25 pictures per second the period is 1080000 ticks.
    report.video = Replay(layout, bytes, 0xE0, -1, std::move(units), static_cast<int64_t>(27000000 / frameRate));
  }
  if (std::filesystem::exists(audioEs) && std::filesystem::file_size(audioEs) > 0) {
    int rate = 48000;
    std::vector<Unit> units = Ac3Units(audioEs, rate);
    // An AC-3 frame holds 1536 samples, which at 48000 Hz last 864000 ticks or 32 ms.
    report.audio = Replay(layout, bytes, 0xBD, 0x80, std::move(units), int64_t{1536} * 27000000 / rate);
  }
  return report;
}

}  // namespace pstd
