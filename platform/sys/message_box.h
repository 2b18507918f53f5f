// Message boxes and questions. Every box goes through a replaceable hook: the
// window layer installs one that shows a dialog, tests install responders.
// Until one is installed, the text goes to standard error and a question gets
// its negative answer.
#pragma once

#include <functional>
#include <string>

// Button sets and icons (the low and the second nibble of the type).
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONSTOP = MB_ICONERROR;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONEXCLAMATION = MB_ICONWARNING;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_BUTTONMASK = 0xF;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct MessageBoxRequest {
  std::string text;
  std::string caption;
  unsigned type = MB_OK;
};

using MessageBoxHook = std::function<int(const MessageBoxRequest&)>;

// Shows the box and returns the answer (IDOK, IDCANCEL, IDYES, IDNO, ...).
int MessageBox(const std::string& text, const std::string& caption = "Vantor Plyvex",
               unsigned type = MB_OK);

// Replaces the hook; an empty function restores the standard-error default.
// Returns the previous hook.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// The answer a box gets when nobody can answer it: OK for a plain box, the
// negative answer for a question.
int NegativeAnswer(unsigned type);
