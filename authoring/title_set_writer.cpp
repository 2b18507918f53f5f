/*
 * Runs the stages that produce a title set or the video manager. A domain's chains are checked and
 * their sources collected, its VOBs are written and scanned, and cells are mapped to the VOBUs
 * found; the IFO tables are built from the model completed this way. WriteVideoManager reads its
 * summaries back from the title sets' IFO files, so it has to run after them.
 */
#include "authoring/title_set_writer.h"

#include <cstdio>

#include "authoring/author_log.h"
#include "authoring/cells.h"
#include "authoring/dvd_files.h"
#include "authoring/ifo_writer.h"
#include "authoring/nav_packs.h"

namespace {

void CollectDomain(ProgramChainList& list, VideoObjectSet& set) {
  ValidateProgramChains(list);
  CollectChainSources(list, set);
}

// The order is fixed: WriteVobs records the VOBUs that cells are mapped to and scans the
// attributes that the last step resolves.
void WriteDomainVobs(const std::string& baseName, VideoObjectSet& set, DomainKind kind,
                     const VobWriteOptions& options) {
  WriteVobs(baseName, set, kind, options);
  MapCellsToVobus(set);
  ResolveStreamAttributes(set, kind);
}

std::string TitleSetIfoPath(const std::string& videoTs, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "VTS_%02d_0.IFO", number);
  const std::filesystem::path found = FindDvdFile(videoTs, name);
  return found.empty() ? videoTs + "/" + name : found.string();
}

}  // namespace

int WriteTitleSet(MenuSet& menus, ProgramChainList* titles, const TitleSetWriteOptions& options) {
  AuthorLog("INFO: DVD author creating VTS\n");
  MakeDvdFolders(options.folder);
  for (MenuLanguageUnit& unit : menus.languages) CollectDomain(*unit.chains, menus.vobs);
  if (titles) CollectDomain(*titles, *titles->titleVobs);
  // The code below dereferences titles, so it counts on AuthorFatal not returning.
  if (!titles || titles->chains.empty()) AuthorFatal("ERR:  no titles defined\n");
  const int number = PickTitleSetNumber(options.folder);
  const std::string baseName = TitleSetBaseName(options.folder, number);
  VideoObjectSet& titleVobs = *titles->titleVobs;
  const bool menuVobs = !menus.vobs.objects.empty();
  if (menuVobs) WriteDomainVobs(baseName, menus.vobs, kDomainTitleSetMenus, options.vobs);
  WriteDomainVobs(baseName, titleVobs, kDomainTitles, options.vobs);
  // A menu domain without VOBs has no scanned video attributes; it takes those of the titles,
  // which are complete only after the title VOBs are written.
  if (!menuVobs) menus.vobs.video = titleVobs.video;
  AuthorLog("\n");
  // The IFO pair is staged before the navigation packs are fixed and committed only after both
  // domains are done.
  StagedIfoPair ifo(baseName + "_0", BuildVtsIfo(menus, *titles), options.vobs.created);
  if (menuVobs) FixNavPacks(baseName, menus.vobs, options.vobs.progress);
  FixNavPacks(baseName, titleVobs, options.vobs.progress);
  ifo.Commit();
  return number;
}

void WriteVideoManager(const ProgramChain* firstPlay, MenuSet& menus, const std::string& folder, int titleSets,
                       const VobWriteOptions& options) {
  for (MenuLanguageUnit& unit : menus.languages) CollectDomain(*unit.chains, menus.vobs);
  AuthorLog("INFO: DVD author creating table of contents\n");
  const std::string videoTs = folder + "/VIDEO_TS";
  std::vector<TitleSetSummary> summaries;
  for (int i = 1; i <= titleSets; ++i) {
    const std::string path = TitleSetIfoPath(videoTs, i);
    AuthorLog("INFO: Scanning %s\n", path.c_str());
    summaries.push_back(ReadTitleSetSummary(path));
  }
  if (summaries.empty()) AuthorFatal("ERR:  No .IFO files to process\n");
  int titles = 0;
  // A summary has one chapter count per title, so the sizes add up to the number of titles.
  for (const TitleSetSummary& summary : summaries) titles += static_cast<int>(summary.chapters.size());
  CheckTitleCount(titles);
  if (!menus.vobs.objects.empty()) {
    AuthorLog("INFO: Creating menu for TOC\n");
    const std::string base = videoTs + "/VIDEO_TS.VOB";
    WriteDomainVobs(base, menus.vobs, kDomainManagerMenus, options);
    AuthorLog("\n");
    FixNavPacks(base, menus.vobs, options.progress);
  }
  StagedIfoPair(videoTs + "/VIDEO_TS", BuildVmgIfo(summaries, menus, firstPlay), options.created).Commit();
  if (options.progress) options.progress(2, 100);
}
