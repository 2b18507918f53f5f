/*
 * Moves the main window's settings between the dialog's members and an ini file. LoadSettings and
 * SaveSettings use the same section and key strings, so a name changed in one must change in the
 * other. Reads supply a default for a missing key, and some loaded values depend on ones loaded
 * just before them. The version caption is read from a separate data file and is never written
 * back.
 */
#include "app/settings.h"

#include <cctype>
#include <string_view>

#include "app/control_ids.h"
#include "app/main_dlg.h"
#include "burning/recorders.h"
#include "platform/sys/ini_file.h"
#include "platform/sys/program_folder.h"

std::string VersionCaption;

namespace {

// A key that reads no characters counts as missing.
std::string ReadText(std::string_view section, std::string_view key, std::string_view missing,
                     const std::filesystem::path& file) {
  std::string value = GetPrivateProfileString(section, key, "", file);
  return value.empty() ? std::string(missing) : value;
}

int ReadInt(std::string_view section, std::string_view key, int missing) {
  return GetPrivateProfileInt(section, key, missing, SettingsFile());
}

void WriteInt(std::string_view section, std::string_view key, int value) {
  WritePrivateProfileString(section, key, std::to_string(value), SettingsFile());
}

// A folder stored by another system (a drive letter, backslashes) names no
// folder here.
bool IsLocalFolder(const std::string& folder) {
  // "C:/Video" fails on the letter and colon, and "Video\Temp" on the backslash. An empty text
  // fails too, which is how a missing key ends up with the default folder. The cast keeps isalpha
  // defined for bytes above 127.
  const bool driveLetter = folder.size() >= 2 && std::isalpha(static_cast<unsigned char>(folder[0])) && folder[1] == ':';
  return !folder.empty() && !driveLetter && folder.find('\\') == std::string::npos;
}

}  // namespace

std::filesystem::path SettingsFile() { return GetConfigFolder() / "Settings.ini"; }

std::string DefaultTempFolder() { return (GetHomeFolder() / "VantorPlyvex").string() + "/"; }

void CMainDlg::LoadSettings() {
  const std::filesystem::path file = SettingsFile();
  m_nTVMode = ReadText("TV Mode", "TV Mode", "NTSC", file) == "PAL" ? 1 : 2;
  m_nAspectRatio = ReadInt("Aspect Ratio", "Aspect Ratio", 1);
  m_bLetterbox = ReadInt("ASP", "KEEP ASPECT", 0) != 0;
  ::SendMessage(::GetDlgItem(m_hWnd, IDC_CHECK_LETTERBOX), BM_SETCHECK, m_bLetterbox ? BST_CHECKED : BST_UNCHECKED);
  // Without a recorder the stored choice is ignored, so RecorderCount must be filled in before the
  // settings are loaded.
  m_nBurnDisc = RecorderCount > 0 ? ReadInt("Burn disc", "Burn disc", 0) : 0;
  // Needs m_nBurnDisc from the line above: when that is 1, the stored choice is not read and this
  // becomes 0.
  m_nDeleteTempFiles = m_nBurnDisc != 1 ? ReadInt("Delete Temp Files", "Delete Temp Files", 0) : 0;
  m_nShutdown = ReadInt("Shutdown Computer", "Shutdown Computer", 0);
  m_strTempFolder = ReadText("Temp Folder", "Temp Folder", "", file);
  if (!IsLocalFolder(m_strTempFolder)) m_strTempFolder = DefaultTempFolder();

  const std::optional<std::filesystem::path> version = FindDataFile("Version.ini");
  VersionCaption = ReadText("Version", "Version", "About Vantor Tessaly Version 1.1.0",
                            version ? *version : std::filesystem::path());
}

void CMainDlg::SaveSettings() {
  const std::filesystem::path file = SettingsFile();
  // Any other mode leaves the stored text untouched.
  if (m_nTVMode == 1 || m_nTVMode == 2) WritePrivateProfileString("TV Mode", "TV Mode", m_nTVMode == 1 ? "PAL" : "NTSC", file);
  WriteInt("Aspect Ratio", "Aspect Ratio", m_nAspectRatio);
  WriteInt("ASP", "KEEP ASPECT", m_bLetterbox ? 1 : 0);
  WriteInt("Burn disc", "Burn disc", m_nBurnDisc);
  WriteInt("Delete Temp Files", "Delete Temp Files", m_nDeleteTempFiles);
  WriteInt("Shutdown Computer", "Shutdown Computer", m_nShutdown);
  WritePrivateProfileString("Temp Folder", "Temp Folder", TypedWorkingFolder(), file);
}

// Takes the text from the edit control, so a folder typed but not yet copied to m_strTempFolder is
// saved as well. An empty text stays empty instead of becoming "/", and the next load replaces it
// with the default.
std::string CMainDlg::TypedWorkingFolder() const {
  const Window* edit = GetDlgItem(IDC_EDIT_TEMPFOLDER);
  std::string folder = edit ? edit->GetWindowText() : m_strTempFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}
