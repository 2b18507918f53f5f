// The information files: VTS_nn_0.IFO of a title set and VIDEO_TS.IFO of the
// video manager, each followed by its identical BUP copy.
#pragma once

#include <string>

#include "authoring/ifo_tables.h"
#include "authoring/model.h"

// The whole VTS_nn_0.IFO image of a title set.
ByteTable BuildVtsIfo(const MenuSet& menus, const ProgramChainList& titles);
ByteTable BuildPttTable(const ProgramChainList& titles);
ByteTable BuildTimeMap(const ProgramChainList& titles);
// "<base>_0.IFO" and then "<base>_0.BUP".
void WriteVtsIfoAndBackup(const std::string& baseName, const MenuSet& menus, const ProgramChainList& titles);

// What the video manager reads back from a title set's IFO.
struct TitleSetSummary {
  bool menusPresent = false;
  std::vector<int> chapters;  // per title
  int sectors = 0;            // size of the title set
  uint8_t attributes[768] = {};
  uint8_t category[4] = {};
};

TitleSetSummary ReadTitleSetSummary(const std::string& path);
ByteTable BuildTitleSearchTable(const std::vector<TitleSetSummary>& summaries, int firstStart);
// The whole VIDEO_TS.IFO image.
ByteTable BuildVmgIfo(const std::vector<TitleSetSummary>& summaries, const MenuSet& menus,
                      const ProgramChain* firstPlay);

// Writes the image to path, every write and the close checked.
void WriteIfoImage(const std::string& path, const ByteTable& image);
