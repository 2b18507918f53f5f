#include "burning/dvd_file_tree.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/sys/byte_order.h"

namespace fs = std::filesystem;
using namespace burnkit;

namespace {

bool g_oversizeAllowed = false;

// DVD-Video numbers the title VOBs of a title set 1 to 9, the title sets 1 to 99.
constexpr int kLastTitleVob = 9;
constexpr int kLastTitleSet = 99;

std::string Format(const char* format, int a, int b = 0) {
  char name[32];
  std::snprintf(name, sizeof name, format, a, b);
  return name;
}

std::string IfoName(int titleSet) { return Format("vts_%02d_0.ifo", titleSet); }
std::string BupName(int titleSet) { return Format("vts_%02d_0.bup", titleSet); }
std::string MenuVobName(int titleSet) { return Format("vts_%02d_0.vob", titleSet); }
std::string TitleVobName(int titleSet, int part) {
  return Format("vts_%02d_%d.vob", titleSet, part);
}

// The start of VIDEO_TS.IFO's management table: its identifier and the
// number of title sets the disc has, big-endian.
constexpr char kVmgIdentifier[] = "DVDVIDEO-VMG";
constexpr std::size_t kVmgIdentifierSize = sizeof kVmgIdentifier - 1;
constexpr std::size_t kVmgTitleSetCountOffset = 0x3E;
constexpr std::size_t kVmgHeaderSize = kVmgTitleSetCountOffset + 2;

struct VideoManagerHeader {
  bool valid = false;
  int titleSets = 0;
};

VideoManagerHeader ReadVideoManagerHeader(const std::uint8_t* bytes) {
  VideoManagerHeader header;
  header.valid = std::memcmp(bytes, kVmgIdentifier, kVmgIdentifierSize) == 0;
  header.titleSets = GetBE16(bytes + kVmgTitleSetCountOffset);
  return header;
}

// The number of title sets VIDEO_TS.IFO names; 0 when it is no video
// manager IFO. Opened without blocking, as the tree's files are.
int NamedTitleSets(const fs::path& videoTsIfo) {
  std::uint8_t bytes[kVmgHeaderSize];
  int fd = ::open(videoTsIfo.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  bool whole = ::pread(fd, bytes, sizeof bytes, 0) == static_cast<ssize_t>(sizeof bytes);
  ::close(fd);
  VideoManagerHeader header = whole ? ReadVideoManagerHeader(bytes) : VideoManagerHeader{};
  return header.valid ? std::min(header.titleSets, kLastTitleSet) : 0;
}

// Adds the files to VIDEO_TS one by one, numbering them and keeping the size.
class TreeBuilder {
 public:
  TreeBuilder(const std::string& folder, TreeItem* folders, TreeItem* files, std::string& failure)
      : folder_(folder), folders_(folders), files_(files), failure_(failure) {
    // Listed once: the build looks up some two hundred names, most of them absent.
    std::error_code error;
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error))
      entries_.push_back(it->path());
  }

  int Build() {
    Failure ignored;
    MakeFolderItem(folders_[0], 1, "", nullptr, ignored);
    MakeFolderItem(folders_[1], 2, "VIDEO_TS", &folders_[0], ignored);
    MakeFolderItem(folders_[2], 3, "AUDIO_TS", &folders_[0], ignored);
    if (int r = Add("video_ts.ifo")) return r;
    if (Exists("video_ts.vob"))
      if (int r = Add("video_ts.vob")) return r;
    if (int r = Add("video_ts.bup")) return r;
    // Every title set up to the last one that has any file, or that
    // VIDEO_TS.IFO names, must be whole: a disc without one of its files
    // would not play.
    int titleSets = std::max(LastTitleSetWithAFile(), NamedTitleSets(files_[0].path));
    for (int n = 1; n <= titleSets; ++n) {
      if (int r = Add(IfoName(n))) return r;
      if (Exists(MenuVobName(n)))
        if (int r = Add(MenuVobName(n))) return r;
      int part = 1;
      for (; Exists(TitleVobName(n, part)); ++part)
        if (int r = Add(TitleVobName(n, part))) return r;
      if (part == 1 || LaterPartExists(n, part)) return Missing(TitleVobName(n, part));
      // A title set without its backup IFO would make a disc that players
      // cannot recover from a bad IFO sector: the tree is incomplete.
      if (int r = Add(BupName(n))) return r;
    }
    return kTreeComplete;
  }

 private:
  // The entry whose name equals name ignoring case, as FindDvdFile finds it.
  fs::path Find(const std::string& name) const {
    for (const fs::path& entry : entries_)
      if (SameDvdName(entry.filename().string(), name)) return entry;
    return {};
  }

  bool Exists(const std::string& name) const { return !Find(name).empty(); }

  // A gap before a later file means the folder is incomplete, not that it
  // ends there: a disc without the gap's file would not play.
  bool LaterPartExists(int titleSet, int missingPart) const {
    for (int part = missingPart + 1; part <= kLastTitleVob; ++part)
      if (Exists(TitleVobName(titleSet, part))) return true;
    return false;
  }

  bool TitleSetHasAFile(int titleSet) const {
    if (Exists(IfoName(titleSet)) || Exists(BupName(titleSet)) || Exists(MenuVobName(titleSet)))
      return true;
    for (int part = 1; part <= kLastTitleVob; ++part)
      if (Exists(TitleVobName(titleSet, part))) return true;
    return false;
  }

  int LastTitleSetWithAFile() const {
    for (int n = kLastTitleSet; n >= 1; --n)
      if (TitleSetHasAFile(n)) return n;
    return 0;
  }

  int Missing(const std::string& name) {
    failure_ = "Could not find file " + folder_ + name;
    return kTreeFileMissing;
  }

  int Add(const std::string& name) {
    if (count_ == kFileItemCount) {
      failure_ = "The DVD folder " + folder_ + " has more than " +
                 std::to_string(kFileItemCount) + " files";
      return kTreeFileMissing;
    }
    fs::path path = Find(name);
    if (path.empty()) return Missing(name);
    // A FIFO or a device would block the burn or never end: refused unopened.
    std::error_code error;
    if (!fs::is_regular_file(path, error) && !error) {
      failure_ = path.string() + " is not a regular file";
      return kTreeFileMissing;
    }
    Failure failure;
    TreeItem& item = files_[count_];
    if (MakeFileItem(item, 4 + count_, name, path, &folders_[1], failure)) return Missing(name);
    ++count_;
    sectors_ += item.size / 2048;
    if (!g_oversizeAllowed && sectors_ > kDiscSectorLimit) {
      failure_ = "DVD source is too large to fit on one disc.";
      return kTreeTooLarge;
    }
    return kTreeComplete;
  }

  std::string folder_;
  std::vector<fs::path> entries_;
  TreeItem* folders_;
  TreeItem* files_;
  std::string& failure_;
  int count_ = 0;
  std::uint64_t sectors_ = 0;
};

}  // namespace

int SetOversizeAllowed(int flag) {
  g_oversizeAllowed = flag != 0;
  return g_oversizeAllowed;
}

int BuildDVDFileTree(const std::string& folder, TreeItem* folderItems, TreeItem* fileItems,
                     std::string& failureText) {
  return TreeBuilder(folder, folderItems, fileItems, failureText).Build();
}
