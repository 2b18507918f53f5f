/*
 * Checks that scratch files are made new in a folder only its owner can enter, and that an
 * existing folder that breaks this rule is refused, not repaired.
 */
#include "platform/sys/scratch_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

TEST(ScratchFolder, IsPrivateAndFilesAreNew) {
  fs::path folder = GetScratchFolder();
  struct stat st {};
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  fs::path a = CreateScratchFile("SourceScript", ".avs");
  fs::path b = CreateScratchFile("SourceScript", ".avs");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), folder);
  EXPECT_EQ(a.extension(), ".avs");
  EXPECT_TRUE(fs::is_regular_file(a));
  fs::remove(a);
  fs::remove(b);
}

TEST(ScratchFolder, RefusesAFolderThatIsNotPrivate) {
  const TempFolder scratch;
  const fs::path& base = scratch.path();
  const char* old = getenv("XDG_RUNTIME_DIR");
  std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
  // First a link to a folder shared by all users, then a real folder open to everyone (0777); each
  // must make GetScratchFolder throw.
  fs::create_directory_symlink("/tmp", base / "vantor-plyvex");
  EXPECT_THROW(GetScratchFolder(), std::exception);
  fs::remove(base / "vantor-plyvex");
  fs::create_directory(base / "vantor-plyvex");
  fs::permissions(base / "vantor-plyvex", fs::perms::all);
  EXPECT_THROW(GetScratchFolder(), std::exception);
  // A variable that was not set is removed again, since an empty one is not the same as none.
  if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
}
