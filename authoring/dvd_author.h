// The front end of the DVD-Video authoring: the run control gives it an
// output folder, a title set and one title per program stream, then writes
// the VIDEO_TS folder with WriteDVDVideo.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "authoring/model.h"
#include "authoring/post_commands.h"
#include "authoring/vob_writer.h"

class DvdRunFiles;

// The process-wide progress callback of the authoring: stage 0 while the
// title VOB files are written, 1 while navigation packs are fixed, 2 with
// 100 when the video manager is written. It stays set after a run.
void SetAuthorProgressCallback(AuthorProgressCallback callback);
AuthorProgressCallback GetAuthorProgressCallback();

// The program chain of one title: one source, chapter cells, one post command.
std::unique_ptr<ProgramChain> MakeTitleChain(const std::string& vobFile, int chapterInterval, int duration,
                                             int postAction, int targetTitle);

struct AuthorTitleSet {
  std::unique_ptr<MenuSet> menus;
  std::unique_ptr<ProgramChainList> titles;
  std::unique_ptr<ProgramChainList> menuList;
};

class CDVDVideoAuthor {
 public:
  CDVDVideoAuthor();
  virtual ~CDVDVideoAuthor();

  int SetOutputFolder(const char* folder);  // -1 for a null folder
  int AddTitleSet();
  // Chapters every chapterInterval seconds; the last chapter takes in the
  // remaining interval to twice the interval. -1 without a title set.
  int AddTitle(const char* vobFile, int chapterInterval, int duration, int postAction, int targetTitle);
  int AddTitleSetMenus();
  // Writes everything and frees the model; non-zero after an "ERR:" message.
  int WriteDVDVideo();

  // Sectors per title VOB file (a test sets a small size to see the split).
  void SetVobSplitSectors(int sectors) { splitSectors_ = sectors; }

 private:
  void WriteAll(DvdRunFiles& created);

  std::vector<AuthorTitleSet> titleSets_;
  std::string outputFolder_;
  int splitSectors_ = kVobSplitSectors;
};
