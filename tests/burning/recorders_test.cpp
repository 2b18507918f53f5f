/*
 * Tests the recorder search through its four outputs: the lines on standard error, the list view,
 * the global counts and RecorderTable. Each test adds drives to a session, runs
 * EnumerateCapturingStderr once and then compares. Every probed drive gets a numbered line, but
 * only DVD writers reach the view and the table, so the two counts can differ.
 */
#include "burning/recorders.h"

#include <gtest/gtest.h>

#include "tests/burning/burn_session.h"

using namespace burntest;

namespace {

DriveSpec Drive(const std::string& vendor, const std::string& product, const std::string& writes) {
  DriveSpec spec;
  spec.vendor = vendor;
  spec.product = product;
  spec.writes = writes;
  return spec;
}

// Does the same search as BurnSession::Enumerate but returns the standard error text, which that
// method throws away.
std::string EnumerateCapturingStderr(BurnSession& session) {
  ::testing::internal::CaptureStderr();
  EnumerateRecorders(session.view);
  return ::testing::internal::GetCapturedStderr();
}

TEST(EnumerateRecorders, NoDriveDisablesBurning) {
  BurnSession session;
  EXPECT_EQ(EnumerateCapturingStderr(session), "");
  EXPECT_TRUE(session.view.disabled);
  EXPECT_TRUE(session.view.entries.empty());
  EXPECT_EQ(RecorderCount, 0);
  EXPECT_EQ(ProbedDriveCount, 0);
}

// A drive that writes only CDs counts as probed but takes no place among the recorders, so burning
// is disabled just as with no drive at all.
TEST(EnumerateRecorders, CdOnlyDriveIsListedOnStandardErrorButNotOffered) {
  BurnSession session;
  session.AddDrive("cd", Drive("OLDCO", "CD-RW 52X", "CD-R,CD-RW"));
  EXPECT_EQ(EnumerateCapturingStderr(session), "0 OLDCO CD-RW 52X\n");
  EXPECT_TRUE(session.view.disabled);
  EXPECT_TRUE(session.view.entries.empty());
  EXPECT_EQ(ProbedDriveCount, 1);
  EXPECT_EQ(RecorderCount, 0);
}

TEST(EnumerateRecorders, WritersAreOfferedInSearchOrderAndTheFirstIsSelected) {
  BurnSession session;
  session.AddDrive("a", Drive("PLEXTOR", "DVDR PX-716A", "DVD-R,DVD-RW"));
  session.AddDrive("b", Drive("OLDCO", "CD-RW 52X", "CD-R"));
  DriveSpec plus = Drive("HL-DT-ST", "DVD+RW GSA-4163B", "DVD+R,DVD+RW");
  // A drive with a device path is offered under that path; the others appear as "virtual:" and
  // their name.
  plus.device = "/dev/sr1";
  session.AddDrive("c", plus);
  DriveSpec broken = Drive("BROKEN", "DVD-RAM", "DVD-RAM");
  // The scripted failure keeps this drive out of everything: it gets no line on standard error and
  // no entry in the view.
  broken.failures["CreateBurner"] = "5,19,00/00/00,No such drive";
  session.AddDrive("d", broken);
  EXPECT_EQ(EnumerateCapturingStderr(session),
            "0 PLEXTOR DVDR PX-716A\n1 OLDCO CD-RW 52X\n2 HL-DT-ST DVD+RW GSA-4163B\n");
  EXPECT_FALSE(session.view.disabled);
  EXPECT_EQ(session.view.entries, (std::vector<std::string>{
                                      "virtual:a PLEXTOR DVDR PX-716A",
                                      "/dev/sr1 HL-DT-ST DVD+RW GSA-4163B"}));
  EXPECT_EQ(session.view.selected, 0);
  // Stops here on a wrong count, since the checks below read the second record.
  ASSERT_EQ(RecorderCount, 2);
  EXPECT_EQ(RecorderTable[1].port, 64);
  // The target is the drive's number in the listing, not its place in the table: the CD writer
  // took number 1, so the second recorder has target 2.
  EXPECT_EQ(RecorderTable[1].target, 2);
  EXPECT_EQ(RecorderTable[1].writer, 1);
}

TEST(EnumerateRecorders, NoRecordBeyondTheTableIsWritten) {
  BurnSession session;
  for (int i = 0; i < kRecorderTableSize + 3; ++i) {
    char name[8];
    // Zero padding makes the names sort in the order of creation, with w02 before w10.
    std::snprintf(name, sizeof name, "w%02d", i);
    session.AddDrive(name, Drive("VENDOR", std::string("WRITER ") + name, "DVD-R"));
  }
  std::string listing = EnumerateCapturingStderr(session);
  EXPECT_EQ(ProbedDriveCount, kRecorderTableSize);
  EXPECT_EQ(RecorderCount, kRecorderTableSize);
  EXPECT_EQ(session.view.entries.size(), 10u);
  EXPECT_EQ(session.view.entries.back(), "virtual:w09 VENDOR WRITER w09");
  // Numbers start at 0, so an eleventh listed drive would print "10 ". A product name such as
  // "WRITER w10" cannot match, because a newline follows it, not a space.
  EXPECT_EQ(listing.find("10 "), std::string::npos) << listing;
}

TEST(EnumerateRecorders, PseudoDrivesAreOfferedAsDvdWritersAfterTheVirtualOnes) {
  BurnSession session;
  session.AddDrive("a", Drive("PLEXTOR", "DVDR PX-716A", "DVD-R"));
  std::filesystem::path disc = FreshFolder("pseudo") / "disc.iso";
  session.AddPseudoDrive(disc);
  // The text is not needed here; capturing it only keeps it out of the test output.
  EnumerateCapturingStderr(session);
  EXPECT_EQ(session.view.entries,
            (std::vector<std::string>{"virtual:a PLEXTOR DVDR PX-716A",
                                      "stdio:" + disc.string() + " YOYODYNE WARP DRIVE"}));
  ASSERT_EQ(RecorderCount, 2);
  EXPECT_EQ(RecorderTable[1].port, 65);
  EXPECT_EQ(RecorderTable[1].writer, 1);
  EXPECT_FALSE(std::filesystem::exists(disc));  // listing writes nothing
}

}  // namespace
