/*
 * Runs the whole program inside InitInstance, naming the dialog as main window only while its
 * modal loop runs.
 */
#include "app/main_app.h"

#include "app/link_file.h"
#include "app/main_dlg.h"
#include "platform/skin/skin.h"

CMainApp theApp;

BOOL CMainApp::InitInstance() {
  StartSkinning();
  LoadSkin(DataFilePath("xpsteel.smf"));
  CMainDlg dialog;
  SetMainWindow(&dialog);
  dialog.DoModal();
  SetMainWindow(nullptr);
  return FALSE;
}
