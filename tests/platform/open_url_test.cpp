/*
 * Checks how a URL or help topic travels to the program that opens it: it is vetted, handed to
 * xdg-open and, if that is not found, to the command registered for HTML files. RecordingSpawner
 * takes the place of the real process start, so most tests look at argument lists and scripted
 * errors, and one test runs the real spawner. FreshConfigHome comes before the calls that may
 * consult the registry, so that registered commands from elsewhere do not change the outcome.
 */
#include "platform/sys/open_url.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sys/html_help.h"
#include "platform/sys/program_folder.h"
#include "platform/sys/registry.h"
#include "tests/platform/fresh_config_home.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using Argv = std::vector<std::string>;

// Records every start and answers with the given errors in turn (0 after).
class RecordingSpawner {
 public:
  // The hook captures this, so the object has to stay where it is until the destructor puts the
  // previous spawner back. Errors are used up from the front: {ENOENT} fails the first start and
  // lets the second succeed.
  explicit RecordingSpawner(std::vector<int> errors = {}) : errors_(std::move(errors)) {
    previous_ = SetUrlSpawner([this](const Argv& argv) {
      calls.push_back(argv);
      if (errors_.empty()) return 0;
      int error = errors_.front();
      errors_.erase(errors_.begin());
      return error;
    });
  }
  ~RecordingSpawner() { SetUrlSpawner(previous_); }
  std::vector<Argv> calls;

 private:
  std::vector<int> errors_;
  UrlSpawner previous_;
};

}  // namespace

TEST(OpenUrl, StartsXdgOpenWithTheUrlAsItsOneArgument) {
  FreshConfigHome("open-url-allowed");
  for (const char* url : {"http://example.org/", "https://example.org/a?b=1&c=(2)#top",
                          "mailto:someone@example.org?subject=DVD", "file:///usr/share/doc/x.html",
                          "HTTPS://example.org/"}) {
    RecordingSpawner spawner;
    // As with ShellExecute, a result above 32 means success and the SE_ERR codes lie at or below
    // it.
    EXPECT_GT(OpenUrl(url, 5), 32) << url;
    ASSERT_EQ(spawner.calls.size(), 1u) << url;
    EXPECT_EQ(spawner.calls[0], (Argv{"xdg-open", url}));
  }
}

// Refusal comes before any start: other schemes, an address without a host, shell characters, line
// breaks, and a leading dash, which xdg-open could take for an option.
TEST(OpenUrl, RefusedUrlsNeverReachTheSpawner) {
  for (const char* url : {"javascript:alert(1)", "homepage", "", "http://", "ftp://example.org/",
                          "http://example.org/;rm -rf ~", "http://example.org/$(id)",
                          "http://example.org/`id`", "http://x/a|b", "http://x/a\nb",
                          "file:///tmp/a'b", "http://x/\"quoted\"", "http://x/a>b",
                          "-http://x/", "--help"}) {
    RecordingSpawner spawner;
    EXPECT_EQ(OpenUrl(url, 5), SE_ERR_NOASSOC) << url;
    EXPECT_TRUE(spawner.calls.empty()) << url;
  }
}

TEST(OpenUrl, SpawnFailuresMapToTheErrorTextsCodes) {
  FreshConfigHome("open-url-failures");
  struct Case {
    int error;
    int code;
  };
  for (Case c : {Case{ENOENT, SE_ERR_FNF}, Case{EACCES, SE_ERR_ACCESSDENIED},
                 Case{EAGAIN, SE_ERR_OOM}, Case{ENOMEM, SE_ERR_OOM}}) {
    // Only one error is queued, so a second start would succeed and return more than 32; the
    // expected code therefore also shows that no other program was started.
    RecordingSpawner spawner({c.error});
    EXPECT_EQ(OpenUrl("https://example.org/", 5), c.code) << c.error;
  }
}

TEST(OpenUrl, FallsBackToTheCommandRegisteredForHtmlFiles) {
  struct Case {
    const char* command;
    Argv expected;
  };
  const std::string url = "https://example.org/";
  // The registered command is split into arguments, not given to a shell: quotes keep a path with
  // a space together, %1 becomes the URL, what follows %1 is dropped, and without a %1 the URL is
  // added at the end.
  for (const Case& c :
       {Case{"\"/opt/web browser/run\" \"%1\"", {"/opt/web browser/run", url}},
        Case{"/usr/bin/browser %1 --new-window", {"/usr/bin/browser", url}},
        Case{"/usr/bin/browser -remote", {"/usr/bin/browser", "-remote", url}}}) {
    FreshConfigHome("open-url-registered");
    // The lookup takes two steps: .htm names the class htmlfile, and the class holds the command.
    ASSERT_EQ(RegSetStringValue(HKEY_CLASSES_ROOT, ".htm", "", "htmlfile"), ERROR_SUCCESS);
    ASSERT_EQ(RegSetStringValue(HKEY_CLASSES_ROOT, "htmlfile\\shell\\open\\command", "", c.command),
              ERROR_SUCCESS);
    RecordingSpawner spawner({ENOENT});
    EXPECT_GT(OpenUrl(url, 5), 32) << c.command;
    ASSERT_EQ(spawner.calls.size(), 2u);
    EXPECT_EQ(spawner.calls[1], c.expected);
  }
}

TEST(OpenUrl, RealSpawnReportsAMissingProgram) {
  // The real spawner with a PATH that holds no xdg-open.
  std::string saved = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", "/nonexistent", 1);
  FreshConfigHome("open-url-missing");
  EXPECT_EQ(OpenUrl("https://example.org/", 5), SE_ERR_FNF);
  setenv("PATH", saved.c_str(), 1);
}

TEST(FileUrl, PercentEncodesThePath) {
  EXPECT_EQ(FileUrl("/opt/Vantor Plyvex/help/overview.htm"),
            "file:///opt/Vantor%20Plyvex/help/overview.htm");
  // Each special byte becomes a percent sign and its hex code, so $ (0x24) gives %24 and the
  // percent sign itself %25; slashes stay, as they separate the folders.
  EXPECT_EQ(FileUrl("/a/$(id);`x`'\"#?%"), "file:///a/%24%28id%29%3B%60x%60%27%22%23%3F%25");
  EXPECT_TRUE(IsOpenableUrl(FileUrl("/a/$(id);`x` 'q'")));
}

TEST(HtmlHelp, OpensTheTopicBesideTheHelpFileAsAFileUrl) {
  const TempFolder scratch;
  // The empty last part ends the path with a slash, so that adding "help.chm" to its string names
  // a file inside the folder.
  fs::path folder = scratch.path() / "html help test" / "";
  fs::create_directories(folder / "help");
  std::ofstream(folder / "help" / "overview.htm") << "<html><body>Help</body></html>\n";
  RecordingSpawner spawner;
  EXPECT_GT(HtmlHelp(nullptr, (folder.string() + "help.chm::/overview.htm"), HH_DISPLAY_TOPIC, 0), 32);
  ASSERT_EQ(spawner.calls.size(), 1u);
  EXPECT_EQ(spawner.calls[0][1], FileUrl((folder / "help" / "overview.htm").string()));

  // Without pages beside it, the program's own pages serve, from its data
  // folder (here beside the test program), never from the sources.
  std::optional<fs::path> shipped = FindHelpPage("/no/such/folder/help.chm::/overview.htm");
  ASSERT_TRUE(shipped.has_value());
  EXPECT_EQ(*shipped, GetProgramFolder() / "help" / "overview.htm");

  // A missing page, a topic that climbs out with "..", and a help file without a topic all fail
  // before the spawner is reached, which the unchanged call count confirms.
  for (const char* topic : {"help.chm::/missing.htm", "help.chm::/../overview.htm", "help.chm"})
    EXPECT_EQ(HtmlHelp(nullptr, folder.string() + topic, HH_DISPLAY_TOPIC, 0), SE_ERR_FNF) << topic;
  EXPECT_EQ(spawner.calls.size(), 1u);
}
