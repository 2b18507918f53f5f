/*
 * Keeps the argument texts as owned strings and derives from them, on request, the null-terminated
 * pointer array that C-style argument parsing expects.
 */
#include "M2V/argument_list.h"

CArgumentList::CArgumentList() { ClearArguments(); }

void CArgumentList::AddArg(std::string_view option, std::string_view value) {
  m_texts.emplace_back(option);
  if (!value.empty()) m_texts.emplace_back(value);
}

int CArgumentList::ArgumentCount() const { return static_cast<int>(m_texts.size()); }

void CArgumentList::ClearArguments() {
  // Entry 0 has to exist before any option follows.
  m_texts.assign(1, std::string());
  m_entries.clear();
}

char** CArgumentList::Entries() {
  m_entries.clear();
  for (std::string& text : m_texts) m_entries.push_back(text.data());
  m_entries.push_back(nullptr);
  return m_entries.data();
}
