// The kit's file tree of a DVD-Video folder: the root, VIDEO_TS and AUDIO_TS
// folder items and one file item per DVD-Video file, in DVD order.
#pragma once

#include <string>

#include "platform/burnkit/tree_items.h"
#include "platform/sys/dvd_file_lookup.h"

constexpr int kFolderItemCount = 20;
constexpr int kFileItemCount = 80;

// Disc size limit in 2,048-byte sectors.
constexpr std::uint64_t kDiscSectorLimit = 2294921;

enum TreeResult { kTreeComplete = 0, kTreeFileMissing = 1, kTreeTooLarge = 2 };

// Lifts the size limit when non-zero; returns the flag.
int SetOversizeAllowed(int flag);

// Builds the tree of the folder (which ends in '/'); on failure the text says why.
int BuildDVDFileTree(const std::string& folder, burnkit::TreeItem* folderItems,
                     burnkit::TreeItem* fileItems, std::string& failureText);
