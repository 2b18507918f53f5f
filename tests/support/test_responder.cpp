/*
 * Stands in for the user by hooking message boxes and pickers: every request is recorded, then
 * answered from a queue in first-in, first-out order. With nothing queued, a box gets the first
 * button of its set and a picker reports a cancel.
 */
#include "tests/support/test_responder.h"

namespace {

struct ButtonSet {
  unsigned type;
  const char* names;
  int first;
};

constexpr ButtonSet kButtonSets[] = {{MB_OK, "OK", IDOK},
                                     {MB_OKCANCEL, "OK Cancel", IDOK},
                                     {MB_YESNOCANCEL, "Yes No Cancel", IDYES},
                                     {MB_YESNO, "Yes No", IDYES},
                                     {MB_RETRYCANCEL, "Retry Cancel", IDRETRY}};

// Masks off icon and other flags before comparing, so MB_YESNO | MB_ICONQUESTION finds "Yes No". A
// set not in the table counts as plain OK.
const ButtonSet& SetOf(unsigned type) {
  for (const ButtonSet& s : kButtonSets) {
    if (s.type == (type & MB_BUTTONMASK)) return s;
  }
  return kButtonSets[0];
}

}  // namespace

std::string ButtonNames(unsigned type) { return SetOf(type).names; }

TestResponder::TestResponder() {
  previousBox_ = SetMessageBoxHook([this](const MessageBoxRequest& r) { return OnBox(r); });
  previousFiles_ = SetFilePickerHook([this](const FilePickerRequest& r, std::vector<std::string>& paths) {
    filePickers_.push_back(r);
    if (files_.empty()) return false;
    paths = std::move(files_.front());
    files_.pop_front();
    return !paths.empty();
  });
  previousFolder_ = SetFolderPickerHook([this](const FolderPickerRequest& r, std::string& folder) {
    folderPickers_.push_back(r);
    if (folders_.empty()) return false;
    folder = std::move(folders_.front());
    folders_.pop_front();
    return !folder.empty();
  });
}

TestResponder::~TestResponder() {
  // Nested responders must end in reverse order of creation, or a hook to a destroyed one is put
  // back.
  SetMessageBoxHook(previousBox_);
  SetFilePickerHook(previousFiles_);
  SetFolderPickerHook(previousFolder_);
}

int TestResponder::OnBox(const MessageBoxRequest& request) {
  int answer = SetOf(request.type).first;
  if (!answers_.empty()) {
    answer = answers_.front();
    answers_.pop_front();
  }
  // Recorded before the action runs, so the action sees this box in Boxes() with its answer
  // already fixed; an answer queued there serves the next box.
  boxes_.push_back({request.text, request.caption, request.type, answer});
  if (whileShown_) whileShown_(boxes_.back());
  return answer;
}
