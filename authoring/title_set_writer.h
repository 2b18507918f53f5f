// The stages that turn one title set of the model into its files, and the
// video manager that lists the title sets.
#pragma once

#include <string>

#include "authoring/model.h"
#include "authoring/vob_writer.h"

struct TitleSetWriteOptions {
  std::string folder;
  VobWriteOptions vobs;
};

// Writes VTS_nn_*: returns the title-set number nn it picked.
int WriteTitleSet(MenuSet& menus, ProgramChainList* titles, const TitleSetWriteOptions& options);

// Writes VIDEO_TS.IFO and VIDEO_TS.BUP listing title sets 1 to titleSets.
void WriteVideoManager(const ProgramChain* firstPlay, MenuSet& menus, const std::string& folder, int titleSets,
                       const VobWriteOptions& options);
