// Names and folders of a DVD-Video folder. The authoring writes upper-case
// names; existing DVD files are looked up without regard to case, and an
// entry it writes replaces the entries of that name in any other case.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/sys/dvd_file_lookup.h"

// The files one authoring run created. A failed run removes them again, so
// that the next run finds no half title set to trust; its folders stay.
class DvdRunFiles {
 public:
  void Add(const std::filesystem::path& path) { paths_.push_back(path); }
  void Forget(const std::filesystem::path& path);
  void RemoveAll();

 private:
  std::vector<std::filesystem::path> paths_;
};

// Records path in files when there are files to record in.
void NoteCreated(DvdRunFiles* files, const std::filesystem::path& path);

// Creates folder, folder/VIDEO_TS and folder/AUDIO_TS; existing ones are
// fine, and one of another case is renamed to the upper-case name.
void MakeDvdFolders(const std::string& folder);

// Removes the entries beside path whose names are path's name in another case.
void RemoveOtherCaseEntries(const std::filesystem::path& path);

// Gives a file written under a temporary name its DVD name.
void CommitDvdFile(const std::string& staged, const std::string& path, DvdRunFiles* files);

// The first title-set number from 1 to 99 whose VTS_nn_0.IFO does not exist.
int PickTitleSetNumber(const std::string& folder);

// "<folder>/VIDEO_TS/VTS_nn", the base of a title set's file names.
std::string TitleSetBaseName(const std::string& folder, int number);

// Removes the title VOB files base_k.VOB (k from 1) that an earlier run left.
void RemoveTitleVobParts(const std::string& baseName);
