// The job table's names, the folder functions, the free-space rule and the
// walk over DVD-Video files.
#include <gtest/gtest.h>

#include <fstream>

#include "app/convert_job.h"
#include "app/housekeeping.h"
#include "app/main_dlg.h"
#include "tests/app/run_fixture.h"
#include "tests/support/test_responder.h"

namespace fs = std::filesystem;

namespace {

// Makes missing parent folders too, so tests can name a nested file directly.
void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "user data";
}

TEST(GetBaseName, KeepsTheNameBetweenFolderAndExtension) {
  const struct {
    const char* path;
    const char* base;
  } cases[] = {
      {"/home/u/clip.wmv", "clip"},
      {"/home/u/my.holiday.asf", "my.holiday"},
      {"clip.wmv", "clip"},
      {"/home/u/clip", ""},         // no extension
      {"/home/u.v/clip", ""},       // a '.' only in a folder name
      {"/home/u/.wmv", ""},         // nothing before the '.'
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string path = c.path;
    // The path is replaced in place by its base name. An empty result covers both a missing
    // extension and a missing name.
    GetBaseName(path);
    EXPECT_EQ(path, c.base) << c.path;
  }
}

TEST(IntermediateNames, AreUniquePerJobAndSpareFilesAlreadyThere) {
  const fs::path folder = apptest::FreshFolder("work");
  const std::string work = folder.string() + "/";
  Touch(folder / "clip.vob");    // the user's own file, named like an intermediate
  Touch(folder / "clip_2.ac3");  // and another one
  std::vector<ConvertJob> jobs(5);
  const char* sources[] = {"/a/clip.wmv", "/b/clip.wmv", "/c/movie", "/d/movie", "/e/show.asf"};
  for (size_t i = 0; i < jobs.size(); ++i) {
    jobs[i].strSourceFile = sources[i];
    jobs[i].strBaseName = sources[i];
    GetBaseName(jobs[i].strBaseName);
  }
  // A stem is usable only if none of its three files exists and no earlier job has it. clip.vob
  // rules out clip, and clip_2.ac3 rules out clip_2, so the two clip jobs get clip_3 and clip_4.
  // The movie sources have no extension and so an empty base name; their stem comes from the file
  // name, and the second becomes movie_2.
  AssignIntermediateNames(jobs, work);
  const char* stems[] = {"clip_3", "clip_4", "movie", "movie_2", "show"};
  for (size_t i = 0; i < jobs.size(); ++i) {
    EXPECT_EQ(jobs[i].strM2vFile, work + stems[i] + ".m2v") << sources[i];
    EXPECT_EQ(jobs[i].strAc3File, work + stems[i] + ".ac3") << sources[i];
    EXPECT_EQ(jobs[i].strVobFile, work + stems[i] + ".vob") << sources[i];
  }
  EXPECT_EQ(jobs[2].strBaseName, "");  // the job keeps its own (empty) base name
}

TEST(FolderFunctions, CreateAndTellFoldersFromFiles) {
  const fs::path root = apptest::FreshFolder("root");
  const fs::path cwd = fs::current_path();
  EXPECT_EQ(CreateFolderPath((root / "one/two/three/").string()), 0);
  EXPECT_TRUE(fs::is_directory(root / "one/two/three"));
  // The result is 0 only when something was created, so -1 covers an existing folder as well as a
  // path blocked by a file.
  EXPECT_EQ(CreateFolderPath((root / "one/two").string()), -1);  // exists: nothing made
  Touch(root / "file");
  EXPECT_EQ(CreateFolderPath((root / "file/below").string()), -1);
  // Creating nested folders must leave the process's working folder where it was, since relative
  // paths depend on it.
  EXPECT_EQ(fs::current_path(), cwd);

  CMainDlg dlg;
  EXPECT_EQ(dlg.GetPathType((root / "one").string()), 2);
  EXPECT_EQ(dlg.GetPathType((root / "file").string()), 1);
  EXPECT_EQ(dlg.GetPathType((root / "missing").string()), 0);
}

// The free space is cut to whole megabytes and must exceed twice the estimate. One byte short of
// 2001 MB counts as 2000, which is not more than 2 * 1000, so the question is asked. With nothing
// free and an estimate of 0 it is asked too, as 0 does not exceed 0.
TEST(FreeSpace, AsksUnlessThereIsMoreThanTwiceTheEstimate) {
  constexpr std::uint64_t MB = 1024 * 1024;
  const struct {
    std::optional<std::uint64_t> freeBytes;
    int estimate;
    int answer;  // of the question, when one is asked
    bool asks;
    int result;
  } cases[] = {
      {2000 * MB, 1000, IDNO, true, 0},                 // exactly twice: asks
      {2000 * MB, 1000, IDYES, true, 1},
      {2001 * MB, 1000, IDNO, false, 1},                // one MB more: goes on
      {2001 * MB - 1, 1000, IDNO, true, 0},             // whole MB count
      {std::nullopt, 1000, IDNO, false, -1},            // unknown: goes on
      {0, 0, IDYES, true, 1},
  };
  for (const auto& c : cases) {
    TestResponder responder;
    // The answer is set even for rows that expect no question; the box count below tells whether
    // one was shown.
    responder.Answer(c.answer);
    EXPECT_EQ(CheckFreeSpace(c.freeBytes, c.estimate), c.result);
    ASSERT_EQ(responder.Boxes().size(), c.asks ? 1u : 0u);
    if (c.asks)
      EXPECT_EQ(responder.Boxes()[0].text,
                "The output folder does not have enough free space " + std::to_string(2 * c.estimate) +
                    "Mb,\nDo you want to continue?");
  }
}

TEST(DvdFileWalk, FindsLoneFilesInEitherCaseAndSparesOthers) {
  // Each pass places a single DVD-Video name in the folder, so every pattern must be recognised
  // without help from the others.
  for (const char* lone : {"VTS_03_2.VOB", "vts_03_2.vob", "VIDEO_TS.BUP", "vts_99_100.dat"}) {
    const fs::path folder = apptest::FreshFolder("VIDEO_TS");
    Touch(folder / lone);
    Touch(folder / "notes.txt");
    Touch(folder / "VTS_03_2.VOB.part");
    CMainDlg dlg;
    const std::string videoTs = folder.string() + "/";
    // Mode 1 only looks and returns 1 for a find; mode 0 deletes and returns 0. The look has to
    // come first, because the file is gone afterwards.
    EXPECT_EQ(dlg.FindOrDeleteDVDFiles(videoTs, 1), 1) << lone;
    EXPECT_EQ(dlg.FindOrDeleteDVDFiles(videoTs, 0), 0) << lone;
    EXPECT_FALSE(fs::exists(folder / lone));
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    EXPECT_TRUE(fs::exists(folder / "VTS_03_2.VOB.part"));
    EXPECT_EQ(dlg.FindOrDeleteDVDFiles(videoTs, 1), 0) << lone;
  }
}

TEST(DvdFileWalk, CleanAsksBeforeDeletingAndModeOneDoesNot) {
  const fs::path movie = apptest::FreshFolder("DVD Movie");
  CMainDlg dlg;
  // Cancel comes first and must leave the file in place; OK must then delete it. The file is
  // written again in each pass, so both start from the same state.
  for (int answer : {IDCANCEL, IDOK}) {
    Touch(movie / "VIDEO_TS/VIDEO_TS.IFO");
    TestResponder responder;
    responder.Answer(answer);
    dlg.CleanDVDFolder(0, movie.string() + "/");
    ASSERT_EQ(responder.Boxes().size(), 1u);
    EXPECT_EQ(responder.Boxes()[0].text,
              "Found vob or ifo files in folder " + movie.string() + "/VIDEO_TS/ ,delete all of them?");
    EXPECT_EQ(fs::exists(movie / "VIDEO_TS/VIDEO_TS.IFO"), answer == IDCANCEL);
  }
  Touch(movie / "VIDEO_TS/VTS_01_1.VOB");
  // No answer is prepared here, because mode 1 must delete without showing a box. The emptied
  // VIDEO_TS folder itself stays.
  TestResponder responder;
  dlg.CleanDVDFolder(1, movie.string() + "/");
  EXPECT_TRUE(responder.Boxes().empty());
  EXPECT_FALSE(fs::exists(movie / "VIDEO_TS/VTS_01_1.VOB"));
  EXPECT_TRUE(fs::is_directory(movie / "VIDEO_TS"));
}

}  // namespace
