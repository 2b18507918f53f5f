// The main road's last step: a folder made by the authoring, burned to a
// virtual drive, reads like the folder itself.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "authoring/dvd_author.h"
#include "burning/burn_dvd_folder.h"
#include "burning/recorders.h"
#include "tests/burning/burn_session.h"
#include "tests/platform/burnkit/image_fixtures.h"
#include "tests/support/dvd_video_checker.h"
#include "tests/support/program_stream_fixture.h"

namespace fs = std::filesystem;
using namespace burntest;

namespace {

// Authors a DVD of two generated titles, the first jumping to the second, and returns the folder
// with its trailing slash. A failure is reported with the log, but the path comes back all the
// same.
std::string AuthorTwoTitles(const fs::path& work) {
  std::string movie = (work / "DVD Movie").string() + "/";
  CDVDVideoAuthor author;
  author.SetOutputFolder(movie.c_str());
  author.AddTitleSet();
  int title = 0;
  for (int vobus : {40, 25}) {
    testps::StreamSpec spec;
    spec.vobus = vobus;
    spec.audioEvery = 4;
    // The title number goes up here, so the lines below already see the number of the current
    // title, counted from 1.
    std::string input = (work / ("title" + std::to_string(++title) + ".vob")).string();
    testps::WriteSectors(input, testps::MakeProgramStream(spec));
    bool last = title == 2;
    // A VOBU lasts 0.48 s, so the lengths are 19 and 12 whole seconds. The first title names title
    // + 1 = 2 as its jump target; the last has no target and passes 0.
    author.AddTitle(input.c_str(), 300, vobus * 48 / 100, last ? PostNone : PostJumpToTitle,
                    last ? 0 : title + 1);
  }
  ::testing::internal::CaptureStderr();
  int result = author.WriteDVDVideo();
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, 0) << log;
  return movie;
}

// lsdvd's listing without the lines about the disc's name or the device (a
// folder has no disc title to read).
std::string Listing(const std::string& path) {
  // The kept lines are joined again into one string, so that two listings can be compared in a
  // single step.
  std::istringstream lines(RunChecker({"lsdvd", "-a", "-c", "-n", "-x", path}).output);
  std::string line, kept;
  while (std::getline(lines, line))
    if (line.rfind("Disc Title", 0) != 0 && line.rfind("Couldn't read", 0) != 0 &&
        line.find("libdvdread") == std::string::npos &&
        line.find("css") == std::string::npos && line.rfind("**", 0) != 0)
      kept += line + "\n";
  return kept;
}

TEST(AuthoredBurn, ImageReadsLikeTheFolder) {
  // Without the program the test passes unrun.
  if (!HaveProgram("lsdvd")) return;
  BurnSession session;
  fs::path drive = session.AddDrive("writer", {});
  // The search comes after the drive is added, which makes the drive recorder 0 for the burn.
  session.Enumerate();
  std::string movie = AuthorTwoTitles(FreshFolder("work"));
  ASSERT_EQ(BurnDVDFolder(0, 0, movie, BurnSession::OnReport, "TWO TITLES"), 0);
  EXPECT_TRUE(session.boxes.empty());
  fs::path image = session.drives / "writer.img";

  dvdcheck::CheckResult folder = dvdcheck::CheckDvdVideo(movie);
  dvdcheck::CheckResult disc = dvdcheck::CheckDvdVideo(image.string());
  // Faults are listed one by one, so a failure shows what the checker found and not just a count.
  for (const std::string& fault : disc.faults) ADD_FAILURE() << fault;
  EXPECT_TRUE(folder.faults.empty());
  EXPECT_EQ(disc.titles, 2);
  EXPECT_EQ(disc.titles, folder.titles);
  EXPECT_EQ(disc.vobus, folder.vobus);

  std::string fromFolder = Listing(movie);
  // Guards the comparison below, which two empty listings would also pass.
  EXPECT_NE(fromFolder.find("Title: 02"), std::string::npos) << fromFolder;
  EXPECT_EQ(Listing(image.string()), fromFolder);
  // The disc title shown here has an underscore, because an ISO 9660 volume name allows no space;
  // the UDF label in the next test keeps the space.
  EXPECT_NE(RunChecker({"lsdvd", image.string()}).output.find("Disc Title: TWO_TITLES"),
            std::string::npos);
}

// The whole road through libburn: the recorder search offers the pseudo-drive
// and the burn writes the same disc as to a virtual drive, into a file that
// held a larger disc before and now ends with the image.
TEST(AuthoredBurn, PseudoDriveGetsTheVirtualDrivesImage) {
  for (const char* program : {"isovfy", "udfinfo"})
    if (!HaveProgram(program)) return;
  BurnSession session;
  session.AddDrive("writer", {});
  fs::path pseudo = FreshFolder("pseudo") / "disc.iso";
  // 50 MiB of filler, more than the image needs; if the burn did not cut the file, the size
  // comparison below would fail.
  std::ofstream(pseudo, std::ios::binary) << std::string(50u << 20, '\x5A');
  session.AddPseudoDrive(pseudo);
  session.Enumerate();
  // The loop below burns to recorders 0 and 1, so both must have been found.
  ASSERT_EQ(RecorderCount, 2);
  std::string movie = AuthorTwoTitles(FreshFolder("work"));
  // The same folder goes to both, so the images may differ in nothing but the times of the burns.
  for (int recorder : {0, 1})
    ASSERT_EQ(BurnDVDFolder(recorder, 0, movie, BurnSession::OnReport, "TWO TITLES"), 0) << recorder;
  for (const auto& box : session.boxes) ADD_FAILURE() << box.text;

  EXPECT_EQ(fs::file_size(pseudo), fs::file_size(session.drives / "writer.img"));
  EXPECT_EQ(DifferenceOutsideTimeStamps(pseudo, session.drives / "writer.img"), "");
  CommandResult verify = RunChecker({"isovfy", pseudo});
  EXPECT_NE(verify.output.find("No errors found"), std::string::npos) << verify.output;
  CommandResult udf = RunChecker({"udfinfo", pseudo});
  EXPECT_EQ(udf.status, 0) << udf.output;
  // The label is checked together with the revision and the closed state, each with its line end
  // so that a longer value does not match.
  for (const char* fact : {"udfrev=1.02\n", "integrity=closed\n", "label=TWO TITLES\n"})
    EXPECT_NE(udf.output.find(fact), std::string::npos) << fact << " in\n" << udf.output;
  dvdcheck::CheckResult disc = dvdcheck::CheckDvdVideo(pseudo.string());
  for (const std::string& fault : disc.faults) ADD_FAILURE() << fault;
  EXPECT_EQ(disc.titles, 2);
}

}  // namespace
