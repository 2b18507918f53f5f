// Answers message boxes, questions and pickers for tests, and records every
// one shown. Installing it replaces the hooks of platform/sys; destroying it
// puts the previous ones back.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/sys/file_picker.h"
#include "platform/sys/message_box.h"

class TestResponder {
 public:
  struct ShownBox {
    std::string text;
    std::string caption;
    unsigned type = 0;
    int answer = 0;
  };

  TestResponder();
  ~TestResponder();
  TestResponder(const TestResponder&) = delete;
  TestResponder& operator=(const TestResponder&) = delete;

  // The answer of the next box; a box without a queued answer gets the first
  // button of its set (OK, or Yes).
  void Answer(int id) { answers_.push_back(id); }
  // What the next file picker chooses (empty: the user cancels).
  void ChooseFiles(std::vector<std::string> paths) { files_.push_back(std::move(paths)); }
  // What the next folder picker chooses (empty: the user cancels).
  void ChooseFolder(std::string folder) { folders_.push_back(std::move(folder)); }
  // Runs while a box is shown, before it is answered.
  void WhileShown(std::function<void(const ShownBox&)> action) { whileShown_ = std::move(action); }

  const std::vector<ShownBox>& Boxes() const { return boxes_; }
  const std::vector<FilePickerRequest>& FilePickers() const { return filePickers_; }
  const std::vector<FolderPickerRequest>& FolderPickers() const { return folderPickers_; }

 private:
  int OnBox(const MessageBoxRequest& request);

  std::deque<int> answers_;
  std::deque<std::vector<std::string>> files_;
  std::deque<std::string> folders_;
  std::function<void(const ShownBox&)> whileShown_;
  std::vector<ShownBox> boxes_;
  std::vector<FilePickerRequest> filePickers_;
  std::vector<FolderPickerRequest> folderPickers_;
  MessageBoxHook previousBox_;
  FilePickerHook previousFiles_;
  FolderPickerHook previousFolder_;
};

// The buttons of a box type as words ("OK", "OK Cancel", "Yes No", ...).
std::string ButtonNames(unsigned type);
