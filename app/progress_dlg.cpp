/*
 * Runs one reusable progress window around each stage of work. BeginProgress creates it if needed,
 * disables the owner windows and shows it; EndProgress enables them again and destroys it, and
 * ProgressStage ties the two to a scope. Cancel leaves the window up and only passes the request
 * on, so the window goes when the stage's own code returns.
 */
#include "app/progress_dlg.h"

#include "burning/burn_dvd_folder.h"

CProgressDlg* theProgressDlg = nullptr;

CProgressDlg::CProgressDlg() : Dialog(ProgressDialogTemplate()) {}

const MessageMap* CProgressDlg::GetMessageMap() const {
  static const MessageMap map(Dialog::GetMessageMap(), {OnCommand(IDC_BTN_CANCEL, &CProgressDlg::OnBtnCancel)});
  return &map;
}

void CProgressDlg::DoDataExchange(DataExchange* dx) {
  DDX_Control(dx, IDC_PROGRESS_BAR, m_Progress);
  DDX_Control(dx, IDC_STATIC_STATUS, m_Status);
}

BOOL CProgressDlg::Create(Window* parent) {
  m_pOwner = parent ? parent->GetTopLevelParent() : nullptr;
  return Dialog::Create(parent);
}

void CProgressDlg::EnableOwners(BOOL enable) {
  if (m_pOwner && m_pOwner->GetSafeHwnd()) m_pOwner->EnableWindow(enable);
  Window* main = GetMainWindow();
  // The main window is skipped here when it is also the owner, which was switched above.
  if (main && main != m_pOwner && main->GetSafeHwnd()) main->EnableWindow(enable);
}

void CProgressDlg::ResetProgress() {
  m_bShown = 0;
  CenterWindow();
  m_Progress.SetRange(1, 100);
  m_Progress.SetPos(0);
  m_Status.SetWindowText("");
  Invalidate();
}

void CProgressDlg::BeginProgress(const std::string& title, int mode) {
  if (!GetSafeHwnd() && !Create(GetMainWindow())) return;
  ShowWindow(SW_HIDE);
  ResetProgress();
  m_nMode = mode;
  m_bCancelRequested = false;
  EnableOwners(FALSE);
  // Set only after ResetProgress, which clears it.
  m_bShown = 1;
  SetWindowText(title);
  ShowWindow(SW_SHOW);
  CenterWindow();
}

void CProgressDlg::SetProgress(int percent, const std::string& text) {
  if (!GetSafeHwnd()) return;
  m_Progress.SetPos(percent);
  m_Status.SetWindowText(text);
}

void CProgressDlg::EndProgress() {
  // Cleared first, so that DestroyWindow below does not enable the owners a second time.
  m_bShown = 0;
  EnableOwners(TRUE);
  Window* main = GetMainWindow();
  if (main && main->GetSafeHwnd()) main->ShowWindow(SW_SHOW);
  if (m_pOwner && m_pOwner->GetSafeHwnd()) m_pOwner->ShowWindow(SW_SHOW);
  DestroyWindow();
}

BOOL CProgressDlg::DestroyWindow() {
  // A window destroyed in mid-stage, as DestroyProgressDlg can do, would otherwise leave its
  // owners disabled.
  if (m_bShown && m_pOwner) EnableOwners(TRUE);
  m_bShown = 0;
  return Dialog::DestroyWindow();
}

void CProgressDlg::OnBtnCancel() {
  switch (m_nMode) {
    case ProgressBurning:
      m_bCancelRequested = true;
      CancelBurn();
      break;
    case ProgressConverting:
      m_bCancelRequested = true;
      if (Window* main = GetMainWindow()) main->SendMessage(WM_STOPCONVERT);
      break;
    default:  // VOB creation and authoring cannot be cancelled
      break;
  }
}

LRESULT CProgressDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    OnBtnCancel();
    // Returning without the base handler keeps the window open until the stage ends.
    return 1;
  }
  return Dialog::WindowProc(message, wParam, lParam);
}

void CreateProgressDlg() {
  if (!theProgressDlg) theProgressDlg = new CProgressDlg();
}

void DestroyProgressDlg() {
  if (theProgressDlg && theProgressDlg->GetSafeHwnd()) theProgressDlg->DestroyWindow();
  delete theProgressDlg;
  theProgressDlg = nullptr;
}

ProgressStage::ProgressStage(const std::string& title, int mode) {
  if (theProgressDlg) theProgressDlg->BeginProgress(title, mode);
}

ProgressStage::~ProgressStage() {
  if (theProgressDlg) theProgressDlg->EndProgress();
}
