// Dialogs built from templates, run modally (the call returns when the dialog
// has ended and the handler that ended it has returned) or modeless.
#pragma once

#include <string>

#include "platform/ui/dialog_template.h"
#include "platform/ui/window.h"

class QEventLoop;
class Dialog;

// One pass of data exchange between a dialog's controls and its members.
struct DataExchange {
  Dialog* dialog = nullptr;
  BOOL saveAndValidate = FALSE;  // TRUE: controls to members
  HWND lastControl = nullptr;
};

class Dialog : public Window {
 public:
  explicit Dialog(const DialogTemplate& dialogTemplate, Window* parent = nullptr);

  // Runs the dialog modally: its owner (the parent, else the main window) is
  // disabled until the dialog ends. Returns the EndDialog result, or -1 when
  // the dialog could not be made.
  virtual INT_PTR DoModal();
  // Creates the dialog as a modeless window.
  BOOL Create(Window* parent = nullptr);
  // Ends a modal dialog (after the running handler returns); hides a modeless one.
  void EndDialog(int result);

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  virtual void DoDataExchange(DataExchange* dx) {}
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  void MapDialogRect(RECT* rect) const;

 protected:
  const MessageMap* GetMessageMap() const override;

 private:
  // IDOK and IDCANCEL reach the overridable handlers through these.
  void OnOkCommand() { OnOK(); }
  void OnCancelCommand() { OnCancel(); }

  BOOL CreateFromTemplate(Window* owner);

  DialogTemplate template_;
  Window* parent_;
  QEventLoop* loop_ = nullptr;
  bool ended_ = false;
  int result_ = 0;
};

// Exchanges: each runs in one direction according to dx->saveAndValidate.
// Binds the control object to the template's control (once).
void DDX_Control(DataExchange* dx, int id, Window& control);
void DDX_Text(DataExchange* dx, int id, std::string& value);
void DDX_Check(DataExchange* dx, int id, int& value);
void DDX_CBIndex(DataExchange* dx, int id, int& index);
// Limits the edit of the last exchange to count characters.
void DDV_MaxChars(DataExchange* dx, int count);
