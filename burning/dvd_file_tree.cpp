#include "burning/dvd_file_tree.h"

#include <cstdio>
#include <system_error>
#include <vector>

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
    for (int n = 1;; ++n) {
      if (!Exists(IfoName(n)))
        return LaterTitleSetExists(n) ? Missing(IfoName(n)) : kTreeComplete;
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

  bool LaterTitleSetExists(int missingTitleSet) const {
    for (int n = missingTitleSet + 1; n <= kLastTitleSet; ++n)
      if (Exists(IfoName(n)) || Exists(BupName(n))) return true;
    return false;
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
