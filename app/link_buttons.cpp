// The main window's Home, Buy now, Help and About buttons.
#include "app/link_file.h"
#include "app/main_dlg.h"
#include "app/small_dialogs.h"
#include "platform/sys/html_help.h"
#include "platform/sys/open_url.h"
#include "platform/sys/program_folder.h"

namespace {

// On failure ReadLinkUrl has already shown its message box, so nothing more is reported here.
void OpenLink(const char* key) {
  std::string url;
  if (ReadLinkUrl(key, url) == 0) OpenUrl(url, SW_SHOW);
}

}  // namespace

void CMainDlg::OnBtnHome() { OpenLink("Home page"); }

void CMainDlg::OpenOrderLink() { OpenLink("Order"); }

void CMainDlg::OnBtnHelp() {
  // In an HTML Help path, "::" separates the help file from the page inside it.
  HtmlHelp(nullptr, (GetProgramFolder() / "help.chm::/overview.htm").string(), HH_DISPLAY_TOPIC, 0);
}

void CMainDlg::OnBtnAbout() { CAboutDlg().DoModal(); }
