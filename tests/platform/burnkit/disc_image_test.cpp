/*
 * Checks the disc images made from a DVD folder, in which an ISO 9660 and a UDF file system
 * describe the same files. The fixture writes a small source folder and builds an item tree from
 * it; MakeImage turns the tree into an image, and WriteImageFile reads that out to a file for the
 * outside checkers and libdvdread. The remaining tests cover source files that change before the
 * image is fully read, clashing names, the order and spelling of names, and the descriptor
 * checksum.
 */
#include "platform/burnkit/disc_image.h"

#include <dvdread/dvd_reader.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/burnkit/disc_names.h"
#include "platform/burnkit/udf_descriptors.h"
#include "tests/platform/burnkit/burn_fixtures.h"
#include "tests/platform/burnkit/image_fixtures.h"

namespace fs = std::filesystem;
using namespace burnkit;
using namespace burntest;

namespace {

std::vector<std::string> Names(const std::vector<DvdFile>& files) {
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.name);
  return names;
}

// The files of one isoinfo -l listing ordered by their first sector.
std::vector<std::string> FilesByExtent(const std::string& listing) {
  // A file line of isoinfo -l ends with something like "[ 284 00]  NAME.EXT;1". The first group
  // takes the sector and the second the name without its version. Directories have no ";1" and so
  // do not match.
  std::regex line(R"(\[\s*(\d+)\s+\d+\]\s+(\S+);1)");
  std::vector<std::pair<long, std::string>> found;
  for (std::sregex_iterator it(listing.begin(), listing.end(), line), end; it != end; ++it)
    found.emplace_back(std::stol((*it)[1]), (*it)[2]);
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (const auto& [extent, name] : found) names.push_back(name);
  return names;
}

class DiscImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = FreshFolder("VIDEO_TS");
    WriteDvdFiles(source_, SmallVideoTs());
    // Made out of order: the image must still lay the files out in DVD order.
    std::vector<std::string> names = Names(SmallVideoTs());
    std::reverse(names.begin(), names.end());
    BuildKitTree(tree_, source_, names);
  }

  // The image takes file data from this folder only as it is read, so the files must stay
  // unchanged until the reading is done.
  fs::path source_;
  KitTree tree_;
};

TEST_F(DiscImageTest, CheckersAcceptTheImageAndSeeTheSameFiles) {
  for (const char* program : {"isovfy", "isoinfo", "udfinfo", "7z"})
    if (!HaveProgram(program)) return;
  auto image = MakeImage(tree_, "My DVD 2026");
  ASSERT_TRUE(image);
  fs::path file = FreshFolder("image") / "disc.iso";
  WriteImageFile(*image, file);
  // The sector count is widened first, so the product is formed in 64 bits.
  EXPECT_EQ(fs::file_size(file), std::uint64_t{image->SectorCount()} * kSectorSize);

  CommandResult verify = RunChecker({"isovfy", file});
  EXPECT_EQ(verify.status, 0) << verify.output;
  EXPECT_NE(verify.output.find("No errors found"), std::string::npos) << verify.output;

  CommandResult udf = RunChecker({"udfinfo", file});
  EXPECT_EQ(udf.status, 0) << udf.output;
  // The eight files are those of SmallVideoTs, and the three directories are the root, VIDEO_TS
  // and AUDIO_TS. The UDF label keeps its case and spaces, unlike the ISO one below.
  for (const char* fact : {"udfrev=1.02\n", "integrity=closed\n", "label=My DVD 2026\n",
                           "numfiles=8\n", "numdirs=3\n"})
    EXPECT_NE(udf.output.find(fact), std::string::npos) << fact << " in\n" << udf.output;

  CommandResult volume = RunChecker({"isoinfo", "-d", "-i", file});
  EXPECT_NE(volume.output.find("Volume id: MY_DVD_2026\n"), std::string::npos) << volume.output;

  CommandResult listing = RunChecker({"isoinfo", "-l", "-i", file});
  // Sorted by first sector, the files must be in DVD order although the tree was filled in
  // reverse.
  EXPECT_EQ(FilesByExtent(listing.output), Names(SmallVideoTs())) << listing.output;

  // The type option makes 7z read the image once through each file system, so both have to lead to
  // the same data.
  for (const char* type : {"-tudf", "-tiso"}) {
    fs::path out = FreshFolder(std::string("extract") + type);
    CommandResult extract = RunChecker({"7z", "x", type, "-o" + out.string(), file});
    ASSERT_EQ(extract.status, 0) << extract.output;
    EXPECT_TRUE(fs::is_directory(out / "AUDIO_TS")) << type;
    // The loop compares only the files that were extracted, so the count is what catches a missing
    // one.
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(out / "VIDEO_TS")) {
      ++count;
      EXPECT_TRUE(SameFileContent(entry.path(), source_ / entry.path().filename()))
          << type << " " << entry.path();
    }
    EXPECT_EQ(count, SmallVideoTs().size()) << type;
  }
}

// Reads the image the way a DVD player program does. Sizes are in 2048-byte blocks: the two title
// VOBs hold 1221 and 380, together 1601, with the menu VOB VTS_01_0.VOB left out, and the 12288
// bytes of VIDEO_TS.IFO make 6.
TEST_F(DiscImageTest, LibdvdreadFindsTheFilesThroughUdf) {
  auto image = MakeImage(tree_, "DVD");
  ASSERT_TRUE(image);
  fs::path file = FreshFolder("image") / "disc.iso";
  WriteImageFile(*image, file);
  dvd_reader_t* dvd = DVDOpen(file.c_str());
  ASSERT_NE(dvd, nullptr);
  dvd_file_t* vobs = DVDOpenFile(dvd, 1, DVD_READ_TITLE_VOBS);
  ASSERT_NE(vobs, nullptr);
  // The title VOBs read as one run of blocks: their data must be contiguous.
  EXPECT_EQ(DVDFileSize(vobs), (2500608 + 778240) / 2048);
  std::vector<unsigned char> block(2048);
  ASSERT_EQ(DVDReadBlocks(vobs, 0, 1, block.data()), 1);
  std::ifstream in(source_ / "VTS_01_1.VOB", std::ios::binary);
  std::vector<char> expected(2048);
  in.read(expected.data(), 2048);
  // Plain char may be signed, so bytes from 0x80 up compare equal only after the cast.
  EXPECT_TRUE(std::equal(block.begin(), block.end(), expected.begin(),
                         [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); }));
  DVDCloseFile(vobs);
  dvd_file_t* info = DVDOpenFile(dvd, 0, DVD_READ_INFO_FILE);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(DVDFileSize(info), 6);
  DVDCloseFile(info);
  DVDClose(dvd);
}

TEST_F(DiscImageTest, WideCharacterLabelIsSixteenBitInUdfAndLegalInIso) {
  if (!HaveProgram("udfinfo") || !HaveProgram("isoinfo")) return;
  // The omega does not fit in eight bits, which calls for the 16-bit form in UDF. In the ISO label
  // each character that is not allowed becomes one underscore, whatever its length in UTF-8: ê,
  // the space and the omega give F_TE__.
  auto image = MakeImage(tree_, "Fête Ω");
  ASSERT_TRUE(image);
  fs::path file = FreshFolder("image") / "disc.iso";
  WriteImageFile(*image, file);
  CommandResult udf = RunChecker({"udfinfo", file});
  EXPECT_NE(udf.output.find("label=Fête Ω\n"), std::string::npos) << udf.output;
  CommandResult volume = RunChecker({"isoinfo", "-d", "-i", file});
  EXPECT_NE(volume.output.find("Volume id: F_TE__\n"), std::string::npos) << volume.output;
}

// A read must fail when a source file no longer matches what the image was made from. The shrunk
// file changes before any reading; the other two change after their own sectors have been read, so
// the reader has to notice even when the data it delivered was still right.
TEST_F(DiscImageTest, FileChangedAfterTheImageWasMadeFailsTheRead) {
  struct Case {
    const char* what;
    std::string name;
    bool afterItsData;  // changed once its data has been read
    void (*change)(const fs::path&);
  } cases[] = {
      {"shrunk", "VTS_01_1.VOB", false, [](const fs::path& f) { fs::resize_file(f, 1000); }},
      {"grown", "VIDEO_TS.IFO", true,
       [](const fs::path& f) { std::ofstream(f, std::ios::app) << "more"; }},
      {"touched", "VIDEO_TS.IFO", true,
       [](const fs::path& f) {
         // Moving the stored time by a whole second makes it differ however quickly the test runs.
         fs::last_write_time(f, fs::last_write_time(f) + std::chrono::seconds(1));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before has altered a file, so the sources are written again before a new tree is
    // built from them.
    WriteDvdFiles(source_, SmallVideoTs());
    KitTree tree;
    BuildKitTree(tree, source_, Names(SmallVideoTs()));
    auto image = MakeImage(tree, "DVD");
    ASSERT_TRUE(image);
    ImageReader reader(*image);
    std::vector<std::uint8_t> buffer(kSectorSize * 64);
    Failure failure;
    // DVD order puts VIDEO_TS.IFO first, the file that both later cases change. The loop reads
    // from the start of the image to the end of this file, and the minimum keeps the last request
    // from running past it.
    const ImageFile& first = image->Files().front();
    if (c.afterItsData)
      for (std::uint32_t left = first.firstSector + first.sectorCount; left > 0;)
        left -= static_cast<std::uint32_t>(reader.Read(buffer.data(), std::min(left, 64u), failure));
    c.change(source_ / c.name);
    long n;
    // Reads on until the result is no longer positive: 0 would mean the image ended normally, -1
    // that a read failed.
    while ((n = reader.Read(buffer.data(), 64, failure)) > 0) {
    }
    EXPECT_EQ(n, -1);
    EXPECT_NE(failure.text.find(c.name + " changed"), std::string::npos) << failure.text;
  }
}

TEST(DiscImageNames, ClashingDiscNamesAreRefused) {
  fs::path folder = FreshFolder("VIDEO_TS");
  // The two names can exist side by side only where the file system tells upper from lower case.
  // On the disc both become VIDEO_TS.IFO;1, so making the image must fail and leave the pointer
  // empty.
  WriteDvdFiles(folder, {{"video_ts.ifo", 10}, {"VIDEO_TS.IFO", 10}});
  KitTree tree;
  BuildKitTree(tree, folder, {"video_ts.ifo", "VIDEO_TS.IFO"});
  std::unique_ptr<DiscImage> image;
  Failure failure;
  EXPECT_EQ(CreateUdfImage(tree.folders[0], tree.folders[1], tree.folders[2], image, "", failure),
            kExceptionInvalidParameter);
  EXPECT_FALSE(image);
  EXPECT_NE(failure.text.find("VIDEO_TS.IFO;1"), std::string::npos) << failure.text;
}

TEST(DiscImageNames, DvdOrderAndIsoNames) {
  std::vector<std::string> shuffled = {"VTS_02_0.BUP", "VTS_01_1.VOB", "README.TXT",
                                       "VIDEO_TS.BUP", "VTS_02_1.VOB", "VTS_01_0.VOB",
                                       "VIDEO_TS.VOB", "VTS_01_0.IFO", "VTS_10_0.IFO",
                                       "VTS_01_9.VOB", "VTS_01_0.BUP", "VIDEO_TS.IFO",
                                       "VTS_02_0.IFO"};
  std::stable_sort(shuffled.begin(), shuffled.end(), [](const std::string& a, const std::string& b) {
    return DvdOrderKey(a) < DvdOrderKey(b);
  });
  // The video manager comes first, then each title set by number. Within a set the order is IFO,
  // VOBs by part and BUP, which is not alphabetical. Other files follow at the end.
  std::vector<std::string> dvdOrder = {"VIDEO_TS.IFO", "VIDEO_TS.VOB", "VIDEO_TS.BUP",
                                       "VTS_01_0.IFO", "VTS_01_0.VOB", "VTS_01_1.VOB",
                                       "VTS_01_9.VOB", "VTS_01_0.BUP", "VTS_02_0.IFO",
                                       "VTS_02_1.VOB", "VTS_02_0.BUP", "VTS_10_0.IFO",
                                       "README.TXT"};
  EXPECT_EQ(shuffled, dvdOrder);

  // File names are cut to eight and three characters, put in upper case and given a version; a
  // file without an extension keeps the dot. Folders get neither dot nor version.
  struct Case {
    std::string name;
    bool folder;
    std::string iso;
  } cases[] = {{"video_ts.ifo", false, "VIDEO_TS.IFO;1"}, {"VIDEO_TS", true, "VIDEO_TS"},
               {"long name here.info", false, "LONG_NAM.INF;1"}, {"NOEXT", false, "NOEXT.;1"}};
  for (const Case& c : cases) EXPECT_EQ(IsoFileIdentifier(c.name, c.folder), c.iso) << c.name;

  struct Label {
    std::string given, iso;
  } labels[] = {{"", ""}, {"my disc", "MY_DISC"}, {"A-B.C", "A_B_C"},
                {std::string(40, 'x'), std::string(32, 'X')}};
  for (const Label& l : labels) EXPECT_EQ(IsoVolumeLabel(l.given), l.iso) << l.given;
}

TEST(DiscImageNames, DescriptorCrcIsCrcItu) {
  const std::string check = "123456789";
  // 0x31C3 is the well-known result for these nine digits with polynomial 0x1021 and a start value
  // of 0. A start value of 0xFFFF would give 0x29B1 instead.
  EXPECT_EQ(udf::Crc(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0x31C3);
}

}  // namespace
