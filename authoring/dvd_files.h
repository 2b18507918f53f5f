// Names and folders of a DVD-Video folder. The authoring writes upper-case
// names; existing DVD files are looked up without regard to case.
#pragma once

#include <filesystem>
#include <string>

#include "platform/sys/dvd_file_lookup.h"

// Creates folder, folder/VIDEO_TS and folder/AUDIO_TS; existing ones are fine.
void MakeDvdFolders(const std::string& folder);

// The first title-set number from 1 to 99 whose VTS_nn_0.IFO does not exist.
int PickTitleSetNumber(const std::string& folder);

// "<folder>/VIDEO_TS/VTS_nn", the base of a title set's file names.
std::string TitleSetBaseName(const std::string& folder, int number);

// Removes the title VOB files base_k.VOB (k from 1) that an earlier run left.
void RemoveTitleVobParts(const std::string& baseName);
