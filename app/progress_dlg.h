// The one modeless progress window of a run: a bar from 1 to 100, a status
// line and Cancel. While it is open the main window is disabled; what Cancel
// (or the close box) does depends on the stage that opened it.
#pragma once

#include <string>

#include "app/control_ids.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

// Sent to the main window to stop the conversion.
constexpr UINT WM_STOPCONVERT = 0x13FF;

enum ProgressMode {
  ProgressAuthoring = 0,
  ProgressVobCreation = 1,
  ProgressBurning = 2,
  ProgressConverting = 3,
};

const DialogTemplate& ProgressDialogTemplate();

class CProgressDlg : public Dialog {
 public:
  CProgressDlg();

  BOOL Create(Window* parent);
  void BeginProgress(const std::string& title, int mode);
  void SetProgress(int percent, const std::string& text);
  void ResetProgress();
  void EndProgress();
  void OnBtnCancel();

  BOOL DestroyWindow() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  int Mode() const { return m_nMode; }
  // True once Cancel (or the close box) was used since BeginProgress.
  bool CancelRequested() const { return m_bCancelRequested; }

 protected:
  void DoDataExchange(DataExchange* dx) override;
  const MessageMap* GetMessageMap() const override;
  // Enter and Esc keep the window up: only the stage closes it.
  void OnOK() override {}
  void OnCancel() override {}

 private:
  void EnableOwners(BOOL enable);

  ProgressBar m_Progress;
  StaticText m_Status;
  Window* m_pOwner = nullptr;
  int m_bShown = 0;
  int m_nMode = ProgressAuthoring;
  bool m_bCancelRequested = false;
};

extern CProgressDlg* theProgressDlg;

void CreateProgressDlg();
void DestroyProgressDlg();

// Opens the progress window for a stage and closes it when the stage's scope
// ends, on every way out.
class ProgressStage {
 public:
  ProgressStage(const std::string& title, int mode);
  ~ProgressStage();
  ProgressStage(const ProgressStage&) = delete;
  ProgressStage& operator=(const ProgressStage&) = delete;
};
