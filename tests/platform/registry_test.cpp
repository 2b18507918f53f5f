/*
 * Checks the file-backed registry through its public calls, each test in a configuration folder of
 * its own from FreshConfigHome. Values are written, read back and, where the stored form matters,
 * looked up in registry.reg itself. The harder tests put pressure on the saving step: two
 * processes with two threads each, a disk that fills up, and a FIFO, device or folder in the
 * file's place. Leftovers then shows whether a write left anything beside the registry file and
 * its lock.
 */
#include "platform/sys/registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <atomic>
#include <iterator>
#include <thread>

#include "tests/platform/fresh_config_home.h"
#include "tests/platform/odd_files.h"

namespace fs = std::filesystem;
using ::testing::IsEmpty;

TEST(Registry, ValuesPersistAndKeysIgnoreCase) {
  fs::path home = FreshConfigHome("registry-values");
  // The leading backslash is not part of the key: the file is expected to hold the path directly
  // after HKEY_CLASSES_ROOT with a single separator.
  const char* key = "\\CLSID\\{083863F1-70DE-11d0-BD40-00A0C911CE86}\\Instance\\{0F40E1E5-4F79-4988-B1A9-CC98794E6B55}";
  ASSERT_EQ(RegSetStringValue(HKEY_CLASSES_ROOT, key, "CLSID", " "), ERROR_SUCCESS);
  ASSERT_EQ(RegSetStringValue(HKEY_CLASSES_ROOT, key, "", "odd \"value\" \\ with\nbreak"),
            ERROR_SUCCESS);
  std::string value;
  EXPECT_EQ(RegQueryStringValue(HKEY_CLASSES_ROOT, key, "CLSID", value), ERROR_SUCCESS);
  EXPECT_EQ(value, " ");
  EXPECT_EQ(RegQueryStringValue(HKEY_CLASSES_ROOT, "clsid\\{083863f1-70de-11D0-bd40-00a0c911ce86}\\INSTANCE\\{0f40e1e5-4f79-4988-b1a9-cc98794e6b55}", "",
                                value), ERROR_SUCCESS);
  EXPECT_EQ(value, "odd \"value\" \\ with\nbreak");
  // Only a key several levels down was written, yet its parents exist too, and only under the root
  // they were written to.
  EXPECT_TRUE(RegKeyExists(HKEY_CLASSES_ROOT, "CLSID"));
  EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, "CLSID"));
  ASSERT_EQ(RegSetStringValue(HKEY_CLASSES_ROOT, key, "CLSID", "{0F40E1E5-4F79-4988-B1A9-CC98794E6B55}"),
            ERROR_SUCCESS);
  EXPECT_EQ(RegQueryStringValue(HKEY_CLASSES_ROOT, key, "CLSID", value), ERROR_SUCCESS);
  EXPECT_EQ(value, "{0F40E1E5-4F79-4988-B1A9-CC98794E6B55}");
  // The file names the keys as they were first written.
  std::ifstream file(home / "vantor-plyvex" / "registry.reg");
  std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(contents.find("[HKEY_CLASSES_ROOT\\CLSID\\{083863F1-70DE-11d0-BD40-00A0C911CE86}]"), std::string::npos)
      << contents;
}

TEST(Registry, MissingKeysAndValuesFail) {
  FreshConfigHome("registry-missing");
  std::string value = "kept";
  EXPECT_EQ(RegQueryStringValue(HKEY_CLASSES_ROOT, ".htm", "", value), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadRegDefaultValue(HKEY_CLASSES_ROOT, ".htm", value), ERROR_FILE_NOT_FOUND);
  // A failed read leaves the caller's string as it was, so callers can fill in a default
  // beforehand.
  EXPECT_EQ(value, "kept");
  // Creates htmlfile and htmlfile\shell without a default value for either. The two readers differ
  // on that: RegQueryStringValue reports the value as not found, while ReadRegDefaultValue
  // succeeds and empties the string.
  ASSERT_EQ(RegSetStringValue(HKEY_CLASSES_ROOT, "htmlfile\\shell", "other", "x"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryStringValue(HKEY_CLASSES_ROOT, "htmlfile\\shell", "", value), ERROR_FILE_NOT_FOUND);
  // A key without a default value opens and reads as empty.
  EXPECT_EQ(ReadRegDefaultValue(HKEY_CLASSES_ROOT, "htmlfile", value), ERROR_SUCCESS);
  EXPECT_EQ(value, "");
}

std::string Numbered(const char* prefix, int number) { return std::string(prefix) + std::to_string(number); }

// The names of the registry's folder other than the file and its lock.
std::vector<std::string> Leftovers(const fs::path& home) {
  std::vector<std::string> names = NamesIn(home / "vantor-plyvex");
  std::erase_if(names, [](const std::string& name) { return name == "registry.reg" || name == "registry.reg.lock"; });
  return names;
}

TEST(Registry, TwoProgramsWritingAtOnceLoseNothing) {
  constexpr int kWriters = 2;
  constexpr int kValues = 200;
  const fs::path home = FreshConfigHome("registry-two-writers");
  // Written before the fork, so the last check can tell whether a writer saved only its own values
  // and dropped what was there already.
  ASSERT_EQ(RegSetStringValue(HKEY_CURRENT_USER, "Software\\Other", "kept", "yes"), ERROR_SUCCESS);
  // Both start writing when the pipe closes.
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The read below ends only when every copy of the write end is closed, so each child has to
      // close the one it inherited; the parent closes its own after the last fork.
      close(start[1]);
      char byte;
      while (read(start[0], &byte, 1) > 0) {}
      // Two threads of each program share its values, odd and even.
      std::atomic<int> failures{0};
      auto write = [&](int first) {
        // Steps of two split the work without overlap: write(0) takes 0, 2 to 198 and the other
        // thread 1, 3 to 199.
        for (int v = first; v < kValues; v += 2)
          failures += RegSetStringValue(HKEY_CURRENT_USER, Numbered("Software\\Vantor\\Writer", w),
                                        Numbered("value ", v), std::to_string(w * 1000 + v)) != ERROR_SUCCESS;
      };
      std::thread odd(write, 1);
      write(0);
      odd.join();
      // Leaves the child at once, without running the exit handlers and the remaining tests it
      // inherited from the parent. The exit status is its only report.
      _exit(failures == 0 ? 0 : 1);
    }
    writers.push_back(pid);
  }
  close(start[0]);
  close(start[1]);
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
  }
  int missing = 0;
  for (int w = 0; w < kWriters; ++w) {
    for (int v = 0; v < kValues; ++v) {
      std::string value;
      // The expected text is unique across both writers as long as kValues stays at 1000 or below:
      // value 7 of writer 1 is "1007". A value saved under the wrong key or writer therefore
      // counts as missing too.
      const long result = RegQueryStringValue(HKEY_CURRENT_USER, Numbered("Software\\Vantor\\Writer", w),
                                              Numbered("value ", v), value);
      missing += result != ERROR_SUCCESS || value != std::to_string(w * 1000 + v);
    }
  }
  EXPECT_EQ(missing, 0) << "of " << kWriters * kValues << " values";
  std::string value;
  EXPECT_EQ(RegQueryStringValue(HKEY_CURRENT_USER, "Software\\Other", "kept", value), ERROR_SUCCESS);
  EXPECT_EQ(value, "yes");
  EXPECT_THAT(Leftovers(home), IsEmpty());
}

// The configuration folder on a small file system of its own, in a mount
// namespace of this test's process (root may make one).
TEST(Registry, AWriteOnAFullDiskKeepsTheOldFileAndLeavesNothing) {
  const fs::path home = FreshConfigHome("registry-full-disk");
  // The mounts are made private first, as a shared "/" would pass the small file system on to the
  // rest of the machine. Without the rights for any of the three steps the test is skipped.
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", home.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  // Values go in until the disk cannot hold the file twice over.
  const std::string filler(1000, 'x');
  // 200 values of 1000 bytes cannot fit in 64 KiB, so reaching the limit of 200 means the small
  // file system was not in use.
  int written = 0;
  while (written < 200 && RegSetStringValue(HKEY_CURRENT_USER, "Software\\Vantor", Numbered("v", written),
                                            filler) == ERROR_SUCCESS)
    ++written;
  EXPECT_GT(written, 0);
  ASSERT_LT(written, 200) << "the disk never filled";
  EXPECT_THAT(Leftovers(home), IsEmpty());
  // The value that failed has the number written and is not read; every one before it was reported
  // as saved and must still be whole.
  for (int v = 0; v < written; ++v) {
    std::string value;
    EXPECT_EQ(RegQueryStringValue(HKEY_CURRENT_USER, "Software\\Vantor", Numbered("v", v), value), ERROR_SUCCESS);
    EXPECT_EQ(value, filler) << v;
  }
  // A lazy unmount detaches the folder even if something in it is still open.
  umount2(home.c_str(), MNT_DETACH);
}

TEST(Registry, SomethingElseInTheFilesPlaceIsNeitherReadNorReplaced) {
  const fs::path home = FreshConfigHome("registry-odd-file");
  const fs::path file = home / "vantor-plyvex" / "registry.reg";
  // Only the parent is made here; MakeOddFile clears the path itself before each kind but needs
  // the folder to exist.
  fs::create_directories(file.parent_path());
  for (const OddFile& kind : OddFiles()) {
    SCOPED_TRACE(kind.name);
    MakeOddFile(kind, file);
    std::string value = "kept";
    EXPECT_EQ(ReadRegDefaultValue(HKEY_CLASSES_ROOT, ".htm", value), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(RegKeyExists(HKEY_CLASSES_ROOT, ".htm"));
    // A write has to fail and not wait: opening a FIFO could block and reading the device would
    // never end, so a hang here is a failure as well.
    EXPECT_EQ(RegSetStringValue(HKEY_CLASSES_ROOT, ".htm", "", "htmlfile"), ERROR_WRITE_FAULT);
    EXPECT_EQ(value, "kept");
    // status follows links, so the link to /dev/zero reports a character device, the type listed
    // for that kind.
    EXPECT_EQ(fs::status(file).type(), kind.type);
    EXPECT_THAT(Leftovers(home), IsEmpty());
  }
}
