// Scripted burns: virtual drives in a fresh folder, answers for the message
// boxes, and a record of the status reports.
#pragma once

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "burning/recorders.h"
#include "platform/sys/message_box.h"
#include "platform/sys/progress_info.h"
#include "tests/platform/burnkit/burn_fixtures.h"

namespace burntest {

struct Report {
  int percent;
  std::string text;
};

class BurnSession {
 public:
  BurnSession();
  ~BurnSession();

  std::filesystem::path AddDrive(const std::string& name, const DriveSpec& spec);
  // A libburn pseudo-drive writing into the file; found after the virtual drives.
  void AddPseudoDrive(const std::filesystem::path& file);
  // Runs the recorder search over the drives added so far.
  void Enumerate();

  // Questions take these answers in turn, then Cancel.
  std::deque<int> answers;
  std::vector<MessageBoxRequest> boxes;
  static std::vector<Report> reports;
  static void OnReport(ProgressInfo* info, void* reserved);

  std::filesystem::path drives;
  std::vector<std::string> pseudoDrives;

  struct ListView : RecorderListView {
    std::vector<std::string> entries;
    int selected = -1;
    bool disabled = false;
    void InsertEntry(int index, const std::string& text) override;
    void SelectEntry(int index) override { selected = index; }
    void DisableBurning() override { disabled = true; }
  } view;

 private:
  MessageBoxHook previous_;
};

// A DVD Movie folder holding a hand-made VIDEO_TS folder; returns "…/DVD Movie/".
std::string MakeDvdMovie(const std::vector<DvdFile>& files);

}  // namespace burntest
