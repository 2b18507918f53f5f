// The burn of a DVD-Video folder to the selected DVD writer: the file tree,
// the size check, the UDF image, the drive and disc checks (asking for a
// suitable disc), blanking, the track-at-once write with progress and
// cancel, closing and ejecting. Every failure is shown in a message box and
// written to standard error as one line beginning with "Burn error: ".
// Status reports fill the progress record the transcoder also hands out.
#pragma once

#include <string>

#include "platform/sys/progress_info.h"

// The status word of a burn that preset it and did not get to the eject.
constexpr int kBurnStatusPreset = 31;

// Burns the folder to RecorderTable[recorderIndex] with the disc label and
// returns the status word: 0 after a burn that wrote, closed and ejected the
// disc, non-zero otherwise (also for index -1, no recorder).
int BurnDVDFolder(int recorderIndex, int oversize, const std::string& folder,
                  ProgressCallback callback, const std::string& discLabel);

// Stores the status callback and the label (none gives an empty label).
void SetBurnCallbackAndLabel(ProgressCallback callback, const char* label);

// Burns the tree of the folder (or of its VIDEO_TS folder, found whatever
// its case, which the folder then becomes) to the drive at the address;
// returns the status word.
int DVDVideoTrackAtOnceFromTree(std::string& folder, int port, int bus, int target, int lun,
                                int testFlag);

// The burner objects' event handler: reports the write's percent when it
// changes, and pumps the window messages on every event.
int OnBurnProgress(int event, void* context, void* first, void* second);

// Cancels the write in progress; nothing when there is none.
void CancelBurn();
