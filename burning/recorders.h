// The CD/DVD drives of the machine and the DVD writers among them, found once
// when the main window opens; the burn addresses the writer chosen in the list.
#pragma once

#include <string>

struct RecorderInfo {
  int port = 0;    // SCSI host adapter
  int bus = 0;
  int target = 0;
  int lun = 0;
  char vendor[9] = {};
  char product[17] = {};
  int writer = 0;     // 1 when the drive writes DVD media
  std::string drive;  // the device path ("/dev/sr0"), empty when the kit gives none
};

constexpr int kRecorderTableSize = 10;

extern RecorderInfo ProbedDriveTable[kRecorderTableSize];
extern int ProbedDriveCount;
extern RecorderInfo RecorderTable[kRecorderTableSize];
extern int RecorderCount;
extern int SelectedRecorder;

// The main window's recorder list and the controls that go with it.
class RecorderListView {
 public:
  virtual ~RecorderListView() = default;
  virtual void InsertEntry(int index, const std::string& text) = 0;
  virtual void SelectEntry(int index) = 0;
  // No writer: the list and the "Burn to DVD disc" box are disabled and
  // burning is switched off.
  virtual void DisableBurning() = 0;
};

// Fills both tables and the list; each probed drive is listed on standard
// error as "<index> <vendor> <product>".
void EnumerateRecorders(RecorderListView& view);

// The kit's device-found handler of the search.
int OnRecorderFound(int event, void* context, void* first, void* second);

// The handler of the throw-away burner objects of the search.
int IgnoreBurnerEvent(int event, void* context, void* first, void* second);
