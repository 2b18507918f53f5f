/*
 * Scripts a burn on virtual drives. The constructor hooks the message boxes and points the kit at
 * a fresh folder; drives added after that are what Enumerate searches, with the result going to
 * the view. OnReport is static, so all sessions share one list of reports, and each constructor
 * empties it.
 */
#include "tests/burning/burn_session.h"

#include <gtest/gtest.h>

#include "platform/burnkit/kit.h"

namespace fs = std::filesystem;

namespace burntest {

std::vector<Report> BurnSession::reports;

BurnSession::BurnSession() : drives(FreshFolder("drives")) {
  reports.clear();
  previous_ = SetMessageBoxHook([this](const MessageBoxRequest& request) {
    boxes.push_back(request);
    // A box with only an OK button uses up no answer: with IDYES queued, an OK box followed by a
    // question gets IDOK, then IDYES.
    if ((request.type & MB_BUTTONMASK) == MB_OK) return IDOK;
    if (answers.empty()) return IDCANCEL;
    int answer = answers.front();
    answers.pop_front();
    return answer;
  });
  burnkit::SetKitSettings({drives, false, {}});
}

// The hook captures this, so it must not outlive the session.
BurnSession::~BurnSession() { SetMessageBoxHook(previous_); }

fs::path BurnSession::AddDrive(const std::string& name, const DriveSpec& spec) {
  return WriteDriveFile(drives, name, spec);
}

void BurnSession::AddPseudoDrive(const fs::path& file) {
  pseudoDrives.push_back("stdio:" + file.string());
  // Passes the complete settings again, including the folder and the earlier pseudo-drives.
  burnkit::SetKitSettings({drives, false, pseudoDrives});
}

void BurnSession::Enumerate() {
  ::testing::internal::CaptureStderr();
  EnumerateRecorders(view);
  ::testing::internal::GetCapturedStderr();
}

void BurnSession::OnReport(ProgressInfo* info, void* reserved) {
  EXPECT_EQ(reserved, info);
  reports.push_back({info->percent, info->text});
}

void BurnSession::ListView::InsertEntry(int index, const std::string& text) {
  EXPECT_EQ(index, static_cast<int>(entries.size()));
  entries.push_back(text);
}

std::string MakeDvdMovie(const std::vector<DvdFile>& files) {
  fs::path movie = FreshFolder("DVD Movie");
  WriteDvdFiles(movie / "VIDEO_TS", files);
  fs::create_directories(movie / "AUDIO_TS");
  return movie.string() + "/";
}

}  // namespace burntest
