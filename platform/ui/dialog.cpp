/*
 * Builds a dialog from its template, runs it and moves data between controls and members.
 * CreateFromTemplate makes the window and its controls hidden, sends WM_INITDIALOG, whose default
 * handler loads the controls through UpdateData(FALSE), and then shows the window if the template
 * says so. DoModal adds a disabled owner and a nested event loop, which EndDialog leaves. OnOK
 * reads the controls back before ending. The DDX functions take their direction from the
 * DataExchange record and leave the last control in it.
 */
#include "platform/ui/dialog.h"

#include <QEventLoop>
#include <QFont>
#include <QWidget>

#include <utility>

#include "platform/gdi/qt_text_engine.h"
#include "platform/ui/cancel_mode.h"
#include "platform/ui/window_record.h"

namespace {
DialogCreatedHook g_dialogCreated = nullptr;
}

DialogCreatedHook SetDialogCreatedHook(DialogCreatedHook hook) { return std::exchange(g_dialogCreated, hook); }

// Four horizontal or eight vertical units make one base unit, so a cx of 8 is twice
// kDialogBaseUnitX. Integer division rounds position and size separately, so equal sizes stay
// equal wherever they stand.
RECT DialogUnitsToPixels(int x, int y, int cx, int cy) {
  const int left = x * kDialogBaseUnitX / 4;
  const int top = y * kDialogBaseUnitY / 8;
  return {left, top, left + cx * kDialogBaseUnitX / 4, top + cy * kDialogBaseUnitY / 8};
}

Dialog::Dialog(const DialogTemplate& dialogTemplate, Window* parent)
    : template_(dialogTemplate), parent_(parent) {}

const MessageMap* Dialog::GetMessageMap() const {
  static const MessageMap map(Window::GetMessageMap(), {
                                                           OnCommand(IDOK, &Dialog::OnOkCommand),
                                                           OnCommand(IDCANCEL, &Dialog::OnCancelCommand),
                                                       });
  return &map;
}

LRESULT DialogProc(WindowRecord& r, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* dialog = dynamic_cast<Dialog*>(r.object);
    // A record without a Dialog object answers TRUE, as the default OnInitDialog does.
    return dialog ? dialog->OnInitDialog() : TRUE;
  }
  return CommonProc(r, message, wParam, lParam);
}

BOOL Dialog::CreateFromTemplate(Window* owner) {
  if (m_hWnd) return FALSE;
  const DialogTemplate& t = template_;
  const bool child = t.style & WS_CHILD;
  // A pop-up is owned by a top-level window, so a child passed as owner is replaced by its
  // top-level parent.
  if (owner && !child) owner = owner->GetTopLevelParent();
  HWND ownerHandle = owner ? owner->GetSafeHwnd() : nullptr;
  if (child && !WindowRecord::Find(ownerHandle)) return FALSE;
  // WS_VISIBLE is held back so that the dialog is not seen before its controls are filled.
  WindowRecord& r = WindowRecord::Make(WindowKind::Dialog, t.style & ~WS_VISIBLE, t.id, ownerHandle);
  r.Bind(this);
  CreateWidget(r, child ? owner->Widget() : nullptr, t.caption, DialogUnitsToPixels(t.x, t.y, t.cx, t.cy));
  // The same family the drawing layer draws this face with.
  QFont font(QString::fromStdString(MappedFontFamily(t.fontFace.c_str())));
  // Points to pixels at 96 per inch, rounded down: 8 points give 8 * 96 / 72 = 10.
  font.setPixelSize(t.fontPoints * 96 / 72);
  r.widget->setFont(font);
  // The controls exist before WM_INITDIALOG, so the handler can find and bind them.
  for (const ControlTemplate& c : t.controls) {
    WindowRecord& control = WindowRecord::Make(c.kind, c.style | WS_CHILD, c.id, r.handle);
    CreateWidget(control, r.widget, c.text, DialogUnitsToPixels(c.x, c.y, c.cx, c.cy));
    for (const std::string& item : c.items) control.Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
  // Reset before WM_INITDIALOG, because that handler may already call EndDialog.
  ended_ = false;
  if (g_dialogCreated) g_dialogCreated(m_hWnd);
  PreSubclassWindow();
  SendMessage(WM_INITDIALOG);
  // The handler may have destroyed the window.
  if (!m_hWnd) return FALSE;
  if (t.style & DS_CENTER) CenterWindow();
  if (t.style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL Dialog::Create(Window* parent) {
  if (parent) parent_ = parent;
  return CreateFromTemplate(parent_);
}

INT_PTR Dialog::DoModal() {
  Window* owner = parent_ ? parent_->GetTopLevelParent() : GetMainWindow();
  // A dialog cannot own itself, as when it is the main window, and an owner without a window is no
  // use.
  if (owner == this || (owner && !owner->GetSafeHwnd())) owner = nullptr;
  if (!CreateFromTemplate(owner)) return -1;
  CancelModeOfFocus();
  // An owner that was already disabled, for instance by another dialog, is left disabled
  // afterwards.
  const bool ownerWasEnabled = owner && owner->IsWindowEnabled();
  if (ownerWasEnabled) owner->EnableWindow(FALSE);
  // Skipped when OnInitDialog has ended the dialog; its result is still returned.
  if (!ended_) {
    if (!(template_.style & DS_CENTER)) CenterWindow();
    ShowWindow(SW_SHOW);
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
    loop_ = nullptr;
  }
  // Enabled before the dialog goes, so that activation can return to the owner. The handle is
  // checked again because the owner may have been destroyed during the loop.
  if (ownerWasEnabled && owner->GetSafeHwnd()) owner->EnableWindow(TRUE);
  DestroyWindow();
  return result_;
}

void Dialog::EndDialog(int result) {
  result_ = result;
  ended_ = true;
  if (loop_) {
    // Only asks the loop to stop: exec returns after the running handler does, and DoModal then
    // destroys the window.
    loop_->exit(0);
  } else if (m_hWnd) {
    ShowWindow(SW_HIDE);
  }
}

BOOL Dialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void Dialog::OnOK() {
  // The members are filled before the dialog ends, so they are ready when DoModal returns.
  if (UpdateData(TRUE)) EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL Dialog::UpdateData(BOOL saveAndValidate) {
  DataExchange dx{this, saveAndValidate, nullptr};
  DoDataExchange(&dx);
  return TRUE;
}

// Takes units and writes pixels into the same rectangle; width and height are converted as sizes,
// not as corner positions.
void Dialog::MapDialogRect(RECT* rect) const {
  *rect = DialogUnitsToPixels(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
}

// --- data exchange -----------------------------------------------------------

namespace {

// Remembers the control for a following DDV_MaxChars.
HWND Control(DataExchange* dx, int id) {
  dx->lastControl = ::GetDlgItem(dx->dialog->GetSafeHwnd(), id);
  return dx->lastControl;
}

}  // namespace

void DDX_Control(DataExchange* dx, int id, Window& control) {
  HWND h = Control(dx, id);
  // Binds on the first pass; on later passes the object already has a window and is left alone.
  if (!control.GetSafeHwnd() && h) control.SubclassWindow(h);
}

void DDX_Text(DataExchange* dx, int id, std::string& value) {
  Window* w = Window::FromHandle(Control(dx, id));
  // Without such a control the value stays as it was.
  if (!w) return;
  if (dx->saveAndValidate) {
    value = w->GetWindowText();
  } else {
    w->SetWindowText(value);
  }
}

void DDX_Check(DataExchange* dx, int id, int& value) {
  HWND h = Control(dx, id);
  if (dx->saveAndValidate) {
    value = static_cast<int>(::SendMessage(h, BM_GETCHECK, 0, 0));
  } else {
    ::SendMessage(h, BM_SETCHECK, static_cast<WPARAM>(value), 0);
  }
}

void DDX_CBIndex(DataExchange* dx, int id, int& index) {
  HWND h = Control(dx, id);
  if (dx->saveAndValidate) {
    // -1 when nothing is selected; sending -1 the other way clears the selection.
    index = static_cast<int>(::SendMessage(h, CB_GETCURSEL, 0, 0));
  } else {
    ::SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
}

// Acts on the control of the exchange just before it, so it must come directly after that call.
// The limit is set while loading; nothing is checked on saving.
void DDV_MaxChars(DataExchange* dx, int count) {
  if (!dx->saveAndValidate) ::SendMessage(dx->lastControl, EM_LIMITTEXT, static_cast<WPARAM>(count), 0);
}
