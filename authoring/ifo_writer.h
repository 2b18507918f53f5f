// The information files: VTS_nn_0.IFO of a title set and VIDEO_TS.IFO of the
// video manager, each followed by its identical BUP copy.
#pragma once

#include <string>

#include "authoring/dvd_files.h"
#include "authoring/ifo_tables.h"
#include "authoring/model.h"
#include "authoring/vts_ifo_reader.h"

// The whole VTS_nn_0.IFO image of a title set.
ByteTable BuildVtsIfo(const MenuSet& menus, const ProgramChainList& titles);
ByteTable BuildPttTable(const ProgramChainList& titles);
ByteTable BuildTimeMap(const ProgramChainList& titles);

ByteTable BuildTitleSearchTable(const std::vector<TitleSetSummary>& summaries, int firstStart);
// The whole VIDEO_TS.IFO image.
ByteTable BuildVmgIfo(const std::vector<TitleSetSummary>& summaries, const MenuSet& menus,
                      const ProgramChain* firstPlay);

// An IFO image and its identical BUP, written under temporary names (every
// write and the close checked). Commit gives both their names at once, after
// everything they describe is in place, so no reader meets half of one.
class StagedIfoPair {
 public:
  // Writes "<base>.IFO" and "<base>.BUP" under their temporary names.
  StagedIfoPair(const std::string& base, const ByteTable& image, DvdRunFiles* files);
  void Commit();

 private:
  std::string base_;
  DvdRunFiles* files_;
};
