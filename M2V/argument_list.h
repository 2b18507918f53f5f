// The argument vector handed to the transcoder: entry 0 stands for the
// program name and is empty; every option and value is its own entry. The
// list grows as needed and keeps every text whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CArgumentList {
 public:
  CArgumentList();
  virtual ~CArgumentList() = default;

  // Appends the option, then the value when it is not empty.
  void AddArg(std::string_view option, std::string_view value);
  int ArgumentCount() const;
  void ClearArguments();

  // The entries as a C argument vector, valid until the list changes.
  char** Entries();
  const std::vector<std::string>& Texts() const { return m_texts; }

 private:
  std::vector<std::string> m_texts;
  std::vector<char*> m_entries;
};
