// The links of link.ini as the buttons and the About box read them. This
// test program runs alone in its folder: link.ini beside it is its own.
#include <gtest/gtest.h>

#include <QTimer>

#include <filesystem>
#include <fstream>

#include "app/control_ids.h"
#include "app/link_file.h"
#include "app/main_dlg.h"
#include "app/small_dialogs.h"
#include "platform/sys/open_url.h"
#include "platform/sys/program_folder.h"
#include "tests/app/main_window_fixture.h"
#include "tests/platform/odd_files.h"
#include "tests/support/test_responder.h"

namespace fs = std::filesystem;

namespace {

// Built once from the program's own folder, so the tests read and write the same path however
// often they ask for it.
const fs::path& LinkFile() {
  static const fs::path file = GetProgramFolder() / "link.ini";
  return file;
}

// Removes whatever is at the path before writing. A null text thus leaves no file, and a FIFO or
// device left by an earlier case is gone before the stream opens the path; opening a FIFO for
// writing would wait for a reader.
void WriteLinkFile(const char* text) {
  fs::remove(LinkFile());
  if (text) std::ofstream(LinkFile()) << text;
}

// One call of ReadLinkUrl: result 0 goes with a url and no box, result 1 with one box whose text
// is given. An empty box means that none may appear.
struct LinkCase {
  const char* name;
  const char* file;  // null: no link.ini
  const char* key;
  int result;
  std::string url;
  std::string box;
};

TEST(LinkFile, ReadLinkUrlGivesTheUrlOrOneBox) {
  // The expected URLs append "help/" directly to this text, so it has to end with a slash.
  const std::string folder = GetProgramFolder().string();
  const std::string path = LinkFile().string();
  const LinkCase cases[] = {
      {"web address", "[Link]\nHome page=https://example.com/plyvex\n", "Home page", 0,
       "https://example.com/plyvex", ""},
      {"key in another case", "[link]\nhome PAGE=https://example.com/\n", "Home page", 0, "https://example.com/", ""},
      {"local page", "[Link]\nSupport=help/support.htm\n", "Support", 0, "file://" + folder + "help/support.htm", ""},
      {"local page with a place", "[Link]\nOrder=help/order.htm#licences\n", "Order", 0,
       "file://" + folder + "help/order.htm#licences", ""},
      {"empty value", "[Link]\nOrder=\n", "Order", 1, "", "File " + path + " is incorrect!"},
      {"missing key", "[Link]\nHome page=https://example.com/\n", "Order", 1, "", "File " + path + " is incorrect!"},
      {"missing file", nullptr, "Home page", 1, "", "Could not find file " + path + "!"},
      {"FIFO", nullptr, "Home page", 1, "", "Could not find file " + path + "!"},
      {"device", nullptr, "Home page", 1, "", "Could not find file " + path + "!"},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteLinkFile(c.file);
    // Only the cases named like an odd file kind, such as "FIFO", match here. Their text is null,
    // so the path is free for the odd file.
    for (const OddFile& kind : OddFiles())
      if (std::string_view(kind.name) == c.name) MakeOddFile(kind, LinkFile());
    // A new responder for each case, so its box count starts at zero.
    TestResponder responder;
    std::string url;
    EXPECT_EQ(ReadLinkUrl(c.key, url), c.result);
    // On failure only the result and the box are checked; what url holds then is left open.
    if (c.result == 0) {
      EXPECT_EQ(url, c.url);
    }
    ASSERT_EQ(responder.Boxes().size(), c.box.empty() ? 0u : 1u);
    if (!c.box.empty()) {
      EXPECT_EQ(responder.Boxes()[0].text, c.box);
    }
  }

  // The About box with only the home page: one box for every other key it reads.
  WriteLinkFile("[Link]\nHome page=https://example.com/\n");
  TestResponder responder;
  CAboutDlg about;
  // Queued before DoModal blocks, so the OK click is delivered by the box's own modal loop.
  // Without it DoModal would not return.
  QTimer::singleShot(0, [&] { about.PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED)); });
  EXPECT_EQ(about.DoModal(), IDOK);
  EXPECT_EQ(responder.Boxes().size(), 6u) << "Order, Support, Skin magic and the three products";
  for (const TestResponder::ShownBox& box : responder.Boxes()) EXPECT_EQ(box.text, "File " + path + " is incorrect!");
  EXPECT_EQ(about.m_HomeLink.GetLinkUrl(), "https://example.com/");

  // The buttons open what the links name, as one argument of the opener.
  std::vector<std::vector<std::string>> opened;
  // Records the command line instead of starting a browser, and returns 0 as the spawner's result.
  // The earlier spawner goes back in place before the checks, since an ASSERT may leave the test
  // early.
  UrlSpawner previous = SetUrlSpawner([&](const std::vector<std::string>& argv) {
    opened.push_back(argv);
    return 0;
  });
  apptest::RunMainWindow([](CMainDlg& dlg) {
    apptest::Click(dlg, IDC_BTN_HOME);
    apptest::Click(dlg, IDC_BTN_HELP);
  });
  SetUrlSpawner(previous);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], (std::vector<std::string>{"xdg-open", "https://example.com/"}));
  // link.ini holds only the home page at this point, so the address of the help page does not come
  // from a key of that file.
  EXPECT_EQ(opened[1], (std::vector<std::string>{"xdg-open", "file://" + folder + "help/overview.htm"}));
  fs::remove(LinkFile());
}

}  // namespace
