/*
 * Tests BuildDVDFileTree on folders of generated files, checking its return code, its failure text
 * and the order of the resulting items. Folder writes the input and returns its path, while Tree
 * holds the two arrays handed to the builder. The oversize switch lives outside the tree, so the
 * test that turns it on also turns it off.
 */
#include "burning/dvd_file_tree.h"

#include <gtest/gtest.h>

#include "tests/platform/burnkit/burn_fixtures.h"

namespace fs = std::filesystem;
using namespace burnkit;
using namespace burntest;

namespace {

struct Tree {
  TreeItem folders[kFolderItemCount];
  TreeItem files[kFileItemCount];
  // Only the file items go to FreeTreeItems. Names follows the pointers in folders[1], so it needs
  // a tree that is still alive.
  ~Tree() { FreeTreeItems(files, kFileItemCount); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const TreeItem* f : folders[1].children) names.push_back(f->path.filename().string());
    return names;
  }
};

std::string Folder(const std::vector<DvdFile>& files) {
  fs::path folder = FreshFolder("VIDEO_TS");
  WriteDvdFiles(folder, files);
  // The trailing slash lets a file name be appended directly, as the expected failure text does.
  return folder.string() + "/";
}

TEST(BuildDVDFileTree, TakesTheFilesInDvdOrderWhateverTheirCase) {
  std::string folder = Folder({{"video_ts.ifo", 2048}, {"VIDEO_TS.BUP", 2048}, {"vts_01_0.IFO", 2048},
                               {"VTS_01_1.vob", 4096}, {"VTS_01_2.VOB", 4096}, {"VTS_01_0.BUP", 2048},
                               {"VTS_02_0.IFO", 2048}, {"VTS_02_0.VOB", 2048}, {"VTS_02_1.VOB", 2048},
                               {"VTS_02_0.BUP", 2048}});
  Tree tree;
  std::string failure;
  ASSERT_EQ(BuildDVDFileTree(folder, tree.folders, tree.files, failure), kTreeComplete) << failure;
  EXPECT_EQ(tree.Names(), (std::vector<std::string>{
                              "video_ts.ifo", "VIDEO_TS.BUP", "vts_01_0.IFO", "VTS_01_1.vob",
                              "VTS_01_2.VOB", "VTS_01_0.BUP", "VTS_02_0.IFO", "VTS_02_0.VOB",
                              "VTS_02_1.VOB", "VTS_02_0.BUP"}));
  EXPECT_EQ(tree.folders[0].children.size(), 2u);
  EXPECT_EQ(tree.folders[2].name, "AUDIO_TS");
  EXPECT_EQ(tree.files[0].number, 4);
}

TEST(BuildDVDFileTree, MissingFilesNameTheFile) {
  std::vector<DvdFile> full = SmallVideoTs();
  struct Case {
    std::string missing, named;
  } cases[] = {{"VIDEO_TS.IFO", "video_ts.ifo"},
               {"VIDEO_TS.BUP", "video_ts.bup"},
               {"VTS_01_1.VOB", "vts_01_1.vob"},
               {"VTS_01_0.BUP", "vts_01_0.bup"}};
  for (const Case& c : cases) {
    std::vector<DvdFile> files;
    // Drops exactly one file from the full set, so each case has a single cause of failure.
    for (const DvdFile& f : full)
      if (f.name != c.missing) files.push_back(f);
    std::string folder = Folder(files);
    Tree tree;
    std::string failure;
    EXPECT_EQ(BuildDVDFileTree(folder, tree.folders, tree.files, failure), kTreeFileMissing)
        << c.missing;
    // The text joins the folder as passed in with the lower-case name: without VTS_01_1.VOB it
    // ends in vts_01_1.vob.
    EXPECT_EQ(failure, "Could not find file " + folder + c.named);
  }
}

TEST(BuildDVDFileTree, SizeLimitCountsWholeSectors) {
  // The odd bytes of the last title VOB do not count; one sector more does.
  auto files = [](std::uint64_t lastVobExtra) {
    std::vector<DvdFile> f = SparseVideoTs(kDiscSectorLimit);
    // With sectors of 2048 bytes, 2047 extra bytes add 2047 / 2048 = 0 whole sectors and still
    // fit, while 2048 add one and break the limit.
    f[7].size += lastVobExtra;
    return f;
  };
  std::string failure;
  {
    Tree tree;
    std::string folder = Folder(files(2047));
    EXPECT_EQ(BuildDVDFileTree(folder, tree.folders, tree.files, failure), kTreeComplete) << failure;
  }
  {
    Tree tree;
    std::string folder = Folder(files(2048));
    EXPECT_EQ(BuildDVDFileTree(folder, tree.folders, tree.files, failure), kTreeTooLarge);
    EXPECT_EQ(failure, "DVD source is too large to fit on one disc.");
    EXPECT_EQ(SetOversizeAllowed(1), 1);
    // The same folder now passes. A new tree keeps items from the refused build out of the result.
    Tree again;
    EXPECT_EQ(BuildDVDFileTree(folder, again.folders, again.files, failure), kTreeComplete);
    // The setting outlasts the trees, so leaving it on would lift the size limit for later tests.
    EXPECT_EQ(SetOversizeAllowed(0), 0);
  }
}

}  // namespace
