#include "authoring/title_set_writer.h"

#include "authoring/author_log.h"
#include "authoring/dvd_files.h"

namespace {

void CollectDomain(ProgramChainList& list, VideoObjectSet& set) {
  ValidateProgramChains(list);
  CollectChainSources(list, set);
}

void WriteDomainVobs(const std::string& baseName, VideoObjectSet& set, DomainKind kind,
                     const VobWriteOptions& options) {
  WriteVobs(baseName, set, kind, options);
  ResolveStreamAttributes(set, kind);
}

}  // namespace

int WriteTitleSet(MenuSet& menus, ProgramChainList* titles, const TitleSetWriteOptions& options) {
  AuthorLog("INFO: DVD author creating VTS\n");
  MakeDvdFolders(options.folder);
  for (MenuLanguageUnit& unit : menus.languages) CollectDomain(*unit.chains, menus.vobs);
  if (titles) CollectDomain(*titles, *titles->titleVobs);
  if (!titles || titles->chains.empty()) AuthorFatal("ERR:  no titles defined\n");
  const int number = PickTitleSetNumber(options.folder);
  const std::string baseName = TitleSetBaseName(options.folder, number);
  VideoObjectSet& titleVobs = *titles->titleVobs;
  const bool menuVobs = !menus.vobs.objects.empty();
  if (menuVobs) WriteDomainVobs(baseName, menus.vobs, kDomainTitleSetMenus, options.vobs);
  WriteDomainVobs(baseName, titleVobs, kDomainTitles, options.vobs);
  if (!menuVobs) menus.vobs.video = titleVobs.video;
  AuthorLog("\n");
  return number;
}
