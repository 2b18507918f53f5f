// Fixtures for the burning tests: virtual drive files, hand-made VIDEO_TS
// folders and running the outside checkers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace burntest {

// A fresh empty folder under the test's temporary folder.
std::filesystem::path FreshFolder(const std::string& name);

struct DriveSpec {
  std::string vendor = "VPLYVEX";
  std::string product = "VIRTUAL DVD-RW";
  std::string writes = "DVD-R,DVD-RW,DVD+R,DVD+RW";
  std::vector<std::string> media = {"DVD-R,2298496,0,0,0"};
  std::map<std::string, std::string> failures;  // operation -> "exception,status,sense,text"
  std::string device;                             // empty: the default name
  int throttle = 0;
  bool trackAtOnce = true;
};

// Writes folder/<name>.drive and returns its path.
std::filesystem::path WriteDriveFile(const std::filesystem::path& folder, const std::string& name,
                                     const DriveSpec& spec);

// The entry of the medium now in the tray ("" when the tray is empty).
std::string CurrentMedium(const std::filesystem::path& driveFile);

// One file of a hand-made DVD-Video folder; sparse files keep big sizes cheap.
struct DvdFile {
  std::string name;
  std::uint64_t size;
  bool sparse = false;
};

// The names and sizes of a small folder with a video manager and one title
// set of two title VOBs, in DVD order.
std::vector<DvdFile> SmallVideoTs();

// A video manager and title sets of the given numbers of title VOBs, every
// file a few sectors, in DVD order.
std::vector<DvdFile> TitleSets(const std::vector<int>& titleVobs);

// A folder whose files fill exactly the given number of whole sectors: four
// one-sector IFO and BUP files and five sparse title VOBs, in DVD order.
std::vector<DvdFile> SparseVideoTs(std::uint64_t sectors);

// Writes the files with content that differs per file and per offset.
void WriteDvdFiles(const std::filesystem::path& folder, const std::vector<DvdFile>& files);

struct CommandResult {
  int status = -1;
  std::string output;  // standard output and standard error
};

// Runs a command line of fixed words; the words are quoted for the shell.
CommandResult RunChecker(const std::vector<std::string>& words);

// Fails the current test when the checker program is not installed.
bool HaveProgram(const std::string& name);

bool SameFileContent(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace burntest
