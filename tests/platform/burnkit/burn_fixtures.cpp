/*
 * Gives the burning tests their scratch folders, virtual drive files, DVD folder contents and a
 * way to run outside programs. All folders lie below one folder named after the process, which a
 * global test environment removes at the end, so test programs running side by side stay apart.
 * SmallVideoTs, TitleSets and SparseVideoTs only describe files; WriteDvdFiles puts such a list on
 * disk. HaveProgram goes through RunChecker, which runs the words in a shell and returns the exit
 * status with the output.
 */
#include "tests/platform/burnkit/burn_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace burntest {

namespace {

fs::path ProcessFolder() {
  return fs::temp_directory_path() / ("vp-burn-" + std::to_string(::getpid()));
}

// Removes the test program's folders when it ends.
class RemoveFolders : public ::testing::Environment {
 public:
  void TearDown() override {
    // With an error code the removal does not throw, so a folder that cannot be deleted leaves the
    // test results alone.
    std::error_code ignored;
    fs::remove_all(ProcessFolder(), ignored);
  }
};

// The initializer registers the environment before main starts the tests. GoogleTest owns the
// object from then on, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const g_removeFolders =
    ::testing::AddGlobalTestEnvironment(new RemoveFolders);

}  // namespace

// The path holds the suite, test and given name, such as DiscImageTest.SomeTest/image. Asking
// twice for one name within a test empties the folder again, so earlier files there are lost.
fs::path FreshFolder(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  fs::path folder = ProcessFolder() /
                    (std::string(info ? info->test_suite_name() : "suite") + "." +
                     (info ? info->name() : "test")) /
                    name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

fs::path WriteDriveFile(const fs::path& folder, const std::string& name, const DriveSpec& spec) {
  fs::path file = folder / (name + ".drive");
  std::ofstream out(file);
  out << "[Drive]\nVendor=" << spec.vendor << "\nProduct=" << spec.product
      << "\nRevision=1.00\nWrite=" << spec.writes << "\nThrottle=" << spec.throttle
      << "\nTrackAtOnce=" << spec.trackAtOnce << "\n";
  if (!spec.device.empty()) out << "Device=" << spec.device << "\n";
  // Current is an index into the Medium keys written next, so the first medium starts in the tray.
  out << "[Media]\nCurrent=0\n";
  for (std::size_t i = 0; i < spec.media.size(); ++i)
    out << "Medium" << i << "=" << spec.media[i] << "\n";
  out << "[Failures]\n";
  for (const auto& [operation, failure] : spec.failures) out << operation << "=" << failure << "\n";
  return file;
}

// Section headings have no equals sign and are skipped. Medium entries are kept under the text
// after "Medium" and looked up only after the whole file is read, so the order of the keys does
// not matter. A Current value that matches no entry gives an empty string.
std::string CurrentMedium(const fs::path& driveFile) {
  std::ifstream in(driveFile);
  std::string line, current = "0";
  std::map<std::string, std::string> media;
  while (std::getline(in, line)) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "Current") current = value;
    if (key.rfind("Medium", 0) == 0) media[key.substr(6)] = value;
  }
  return media.count(current) ? media[current] : "";
}

// VIDEO_TS.VOB is the one size that is not a multiple of 2048: it takes 102 full sectors and 1104
// bytes of another.
std::vector<DvdFile> SmallVideoTs() {
  return {{"VIDEO_TS.IFO", 12288}, {"VIDEO_TS.VOB", 210000}, {"VIDEO_TS.BUP", 12288},
          {"VTS_01_0.IFO", 20480}, {"VTS_01_0.VOB", 6144},   {"VTS_01_1.VOB", 2500608},
          {"VTS_01_2.VOB", 778240}, {"VTS_01_0.BUP", 20480}};
}

// For {2, 1} the first set gets an IFO, VOBs 1 and 2 and a BUP, and the second an IFO, VOB 1 and a
// BUP. A count of 0 leaves just the IFO and BUP.
std::vector<DvdFile> TitleSets(const std::vector<int>& titleVobs) {
  std::vector<DvdFile> files = {{"VIDEO_TS.IFO", 4096}, {"VIDEO_TS.BUP", 4096}};
  char name[32];
  for (std::size_t set = 1; set <= titleVobs.size(); ++set) {
    std::snprintf(name, sizeof name, "VTS_%02zu_0.IFO", set);
    files.push_back({name, 4096});
    for (int part = 1; part <= titleVobs[set - 1]; ++part) {
      std::snprintf(name, sizeof name, "VTS_%02zu_%d.VOB", set, part);
      files.push_back({name, 8192});
    }
    std::snprintf(name, sizeof name, "VTS_%02zu_0.BUP", set);
    files.push_back({name, 4096});
  }
  return files;
}

std::vector<DvdFile> SparseVideoTs(std::uint64_t sectors) {
  constexpr int kVobs = 5;
  // The 4 stands for the one-sector files, and the last VOB takes the remainder of the division.
  // For 1006 sectors, four VOBs get 200 and the last gets 202. The arithmetic is unsigned, so the
  // count must be at least 4.
  std::uint64_t vobSectors = (sectors - 4) / kVobs;
  std::uint64_t lastSectors = sectors - 4 - (kVobs - 1) * vobSectors;
  std::vector<DvdFile> files = {{"VIDEO_TS.IFO", 2048}, {"VIDEO_TS.BUP", 2048}, {"VTS_01_0.IFO", 2048}};
  for (int part = 1; part <= kVobs; ++part)
    files.push_back({"VTS_01_" + std::to_string(part) + ".VOB",
                     (part == kVobs ? lastSectors : vobSectors) * 2048, true});
  files.push_back({"VTS_01_0.BUP", 2048});
  return files;
}

void WriteDvdFiles(const fs::path& folder, const std::vector<DvdFile>& files) {
  fs::create_directories(folder);
  // The seed runs on from file to file, which makes their contents differ, and its fixed start
  // gives the same bytes on every run. The high bits are used because the low bits of such a
  // generator repeat quickly.
  std::uint32_t seed = 1;
  for (const DvdFile& f : files) {
    std::ofstream out(folder / f.name, std::ios::binary | std::ios::trunc);
    if (f.sparse) {
      out.close();
      fs::resize_file(folder / f.name, f.size);
      continue;
    }
    std::vector<char> data(f.size);
    for (char& c : data) {
      seed = seed * 1103515245u + 12345u;
      c = static_cast<char>(seed >> 16);
    }
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
  }
}

namespace {
std::string Quote(const std::string& word) {
  std::string out = "'";
  // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
  // quote added and the string reopened: it's becomes 'it'\''s'.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}
}  // namespace

CommandResult RunChecker(const std::vector<std::string>& words) {
  std::string line;
  for (const auto& w : words) line += Quote(w) + " ";
  line += "2>&1";
  CommandResult result;
  FILE* pipe = ::popen(line.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  int status = ::pclose(pipe);
  // The status stays -1 when the pipe cannot be opened, and is also -1 when the shell did not exit
  // normally.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool HaveProgram(const std::string& name) {
  // "command" is built into the shell, hence the inner sh. The name becomes part of its script, so
  // it must be a plain word.
  bool found = RunChecker({"sh", "-c", "command -v " + name}).status == 0;
  EXPECT_TRUE(found) << "the checker " << name << " is not installed (see deps/test-burn.txt)";
  return found;
}

bool SameFileContent(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  if (!x || !y) return false;
  std::vector<char> p(1 << 16), q(1 << 16);
  for (;;) {
    x.read(p.data(), static_cast<std::streamsize>(p.size()));
    y.read(q.data(), static_cast<std::streamsize>(q.size()));
    // At the end of a file gcount still holds the length of the last partial block, so files of
    // different length fail here. The next round reads nothing from either and returns true.
    if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin()))
      return false;
    if (x.gcount() == 0) return true;
  }
}

}  // namespace burntest
