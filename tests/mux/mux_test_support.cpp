/*
 * Gives the tests their scratch files, shell commands, recorded packets and decoder results. Files
 * go into folders under one root per process, which an exit handler removes. The checkers either
 * run a program through RunCommand and parse the text it prints, or decode a file held in memory
 * with liba52. FakeEngine pulls payload from a source and keeps it, so a test can look at packets
 * without a real output.
 */
#include "tests/mux/mux_test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

extern "C" {
#include <inttypes.h>
#include <a52dec/a52.h>
}

namespace muxtest {

namespace {

std::filesystem::path ScratchRoot() {
  // The process id keeps test binaries that run at the same time out of each other's files.
  return std::filesystem::path(::testing::TempDir()) / ("vp_mux_" + std::to_string(getpid()));
}

void RemoveScratchRoot() {
  // The error_code overload does not throw on a file error; an exception leaving an exit handler
  // would end the process through std::terminate.
  std::error_code ignored;
  std::filesystem::remove_all(ScratchRoot(), ignored);
}

}  // namespace

std::filesystem::path ScratchFolder(const std::string& name) {
  static const bool cleanupRegistered = std::atexit(RemoveScratchRoot) == 0;
  (void)cleanupRegistered;
  const std::filesystem::path folder = ScratchRoot() / name;
  // Asking for a name again empties the earlier folder, so a name must not be reused while its
  // files are still needed.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

std::filesystem::path WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as empty, without an error.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::unique_ptr<CFileBitReader> OpenReader(const std::filesystem::path& path) {
  return std::make_unique<CFileBitReader>(path, CBitReader::kReadChunk);
}

std::string RunCommand(const std::string& command, int* status) {
  std::string output;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    if (status) *status = 127;
    return output;
  }
  char chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
  const int rc = pclose(pipe);
  // A command ended by a signal has no exit code and is reported as 128.
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128;
  return output;
}

bool HaveProgram(const std::string& name) {
  int status = 0;
  RunCommand("command -v " + name + " >/dev/null 2>&1", &status);
  if (status != 0) ADD_FAILURE() << "checker program " << name << " is not installed (see deps/test-mux.txt)";
  return status == 0;
}

uint32_t FakeEngine::WritePacket(uint32_t maxPayload, CPacketSource& source, bool buffers, Ticks pts, Ticks dts,
                                 int timestampFlags) {
  uint32_t room = timestampFlags == kNoTimestamps ? sectorPayload : packetPayload;
  // A maxPayload of 0 means no limit of its own: with timestamps and the default sizes, 0 and 3000
  // both give 2015, and 100 gives 100.
  const uint32_t budget = (maxPayload == 0 || maxPayload > room) ? room : maxPayload;
  PacketCall call{maxPayload, buffers, pts, dts, timestampFlags, 0, std::vector<uint8_t>(budget)};
  call.payload = source.ReadPayload(call.bytes.data(), budget);
  call.bytes.resize(call.payload);
  packets.push_back(std::move(call));
  // call has been moved from, so the result is read from the stored entry.
  return packets.back().payload;
}

std::vector<DecodedPicture> Mpeg2decPictures(const std::filesystem::path& path) {
  std::vector<DecodedPicture> pictures;
  const std::string output = RunCommand("mpeg2dec -o null -v '" + path.string() + "' 2>&1");
  std::istringstream lines(output);
  std::string line;
  const std::regex picture(R"(PICTURE ([IPBD]) .*time_ref (\d+))");
  std::smatch match;
  while (std::getline(lines, line))
    if (std::regex_search(line, match, picture)) pictures.push_back({match[1].str()[0], std::stoi(match[2].str())});
  return pictures;
}

int CountA52Frames(const std::filesystem::path& path) {
  const std::vector<uint8_t> data = ReadFile(path);
  a52_state_t* state = a52_init(0);
  int frames = 0;
  size_t position = 0;
  while (position + 7 <= data.size()) {
    int flags = 0, rate = 0, bitRate = 0;
    const int length = a52_syncinfo(const_cast<uint8_t*>(&data[position]), &flags, &rate, &bitRate);
    // A frame cut short by the end of the file ends the count and is not included.
    if (length == 0 || position + length > data.size()) break;
    sample_t level = 1, bias = 0;
    // a52_syncinfo left the stream's own channel layout in flags; a52_frame takes the wanted
    // output layout there.
    flags = A52_STEREO;
    if (a52_frame(state, const_cast<uint8_t*>(&data[position]), &flags, &level, bias) != 0) break;
    bool decoded = true;
    for (int block = 0; block < 6 && decoded; ++block) decoded = a52_block(state) == 0;
    if (!decoded) break;
    ++frames;
    position += length;
  }
  a52_free(state);
  return frames;
}

}  // namespace muxtest
