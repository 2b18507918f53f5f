// A dialog with one of each control, whose Start button runs a long handler
// that keeps the window alive with PumpMessages until Cancel stops it.
#pragma once

#include <functional>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

constexpr int kStartButton = 1001;
constexpr int kCancelButton = 1002;
constexpr int kProgress = 1003;
constexpr int kList = 1004;
constexpr int kCombo = 1005;
constexpr int kSlider = 1006;
constexpr int kCheckA = 1007;
constexpr int kCheckB = 1008;
constexpr int kLabel = 1009;
constexpr int kOwnerDrawn = 1010;
// The custom-drawn rows: odd rows on this colour, even rows on white.
constexpr COLORREF kOddRow = RGB(242, 242, 245);
constexpr COLORREF kSelectedRow = RGB(187, 190, 215);
constexpr COLORREF kLabelText = RGB(200, 0, 0);
constexpr UINT WM_STOPWORK = WM_APP + 0x55;
constexpr UINT_PTR kTickTimer = 7;

const DialogTemplate& WorkDialogTemplate();

// An owner-drawn button: green at rest, dark red while pressed.
class FaceButton : public Button {
 public:
  int paints = 0;
  UINT lastState = 0;
  void DrawItem(DRAWITEMSTRUCT* item) override;
};

class WorkDialog : public Dialog {
 public:
  WorkDialog() : Dialog(WorkDialogTemplate()) {}
  ~WorkDialog() override { ImageList_Destroy(images_); }

  // What happened, for the checks.
  int ticks = 0;
  int ticksDuringWork = 0;
  bool working = false;
  bool stopArrived = false;
  bool stopWasPosted = false;
  bool handlerReturned = false;
  long long workMs = 0;
  int scrollMessages = 0;
  int lastScrollCode = -1;
  int comboChanges = 0;
  // Runs once while the long handler loops (a test clicks Cancel from here).
  std::function<void()> duringWork;
  // Runs once in the modal loop after the dialog is up (a test clicks Start).
  std::function<void()> onceShown;

  ProgressBar progress;
  ListView list;
  ComboBox combo;
  Slider slider;
  FaceButton face;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(DataExchange* dx) override;
  const MessageMap* GetMessageMap() const override;

 private:
  void OnStart();
  void OnCancelButton();
  void OnComboChange();
  LRESULT OnStopWork(WPARAM, LPARAM);
  LRESULT OnTimer(WPARAM, LPARAM);
  LRESULT OnHScroll(WPARAM, LPARAM);
  LRESULT OnCtlColorStatic(WPARAM, LPARAM);
  void OnCustomDrawList(NMHDR* header, LRESULT* result);

  HIMAGELIST images_ = nullptr;
  bool shownOnce_ = false;
};
