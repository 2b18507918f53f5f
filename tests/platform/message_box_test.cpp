/*
 * Checks what MessageBox does when no dialog can be shown: without a hook it writes caption and
 * text to standard error and gives the answer that commits to nothing, while a hook set by
 * SetMessageBoxHook gets the whole request and its return value becomes the answer.
 */
#include "platform/sys/message_box.h"

#include <gtest/gtest.h>

#include <vector>

TEST(MessageBox, WithoutAHookQuestionsGetTheNegativeAnswer) {
  struct Case {
    unsigned type;
    int answer;
  } cases[] = {{MB_OK | MB_ICONERROR, IDOK}, {MB_YESNO, IDNO}, {MB_OKCANCEL, IDCANCEL},
               {MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL}};
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox("Go on?", "Vantor Plyvex", c.type), c.answer);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[Vantor Plyvex] Go on?\n");
  }
}

TEST(MessageBox, HookSeesEveryBoxAndAnswers) {
  std::vector<MessageBoxRequest> seen;
  MessageBoxHook previous = SetMessageBoxHook([&](const MessageBoxRequest& r) {
    seen.push_back(r);
    return IDYES;
  });
  EXPECT_EQ(MessageBox("Delete?", "Caption", MB_YESNO), IDYES);
  // Put back before the ASSERT below, which can return early and would leave a hook that refers to
  // a dead local.
  SetMessageBoxHook(previous);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "Delete?");
  EXPECT_EQ(seen[0].caption, "Caption");
  EXPECT_EQ(seen[0].type, MB_YESNO);
}
