/*
 * Collects title sets and titles in memory and writes them in one run. AddTitleSet comes first,
 * because AddTitle and AddTitleSetMenus work on the latest set. WriteDVDVideo moves the model out,
 * writes each title set and then the video manager, which needs the last title set's number.
 * Failures arrive as exceptions; the files recorded so far are then removed and a status is
 * returned.
 */
#include "authoring/dvd_author.h"

#include <exception>

#include "authoring/author_log.h"
#include "authoring/dvd_files.h"
#include "authoring/title_set_writer.h"
#include "platform/sys/fatal_error.h"

namespace {

AuthorProgressCallback g_progress = nullptr;

// Cells [0, a], [a, 2a], ... and a last one to the end of the file, which
// runs more than a and at most 2a seconds.
void CutIntoChapters(ChainSource& source, int interval, int duration) {
  const double toEnd = -1.0;
  // With a step of zero the loop below would never advance, so the whole file becomes one chapter.
  if (interval == 0) {
    AddSourceCell(source, 0, toEnd, kChapterCell, 0);
    return;
  }
  const double a = interval, b = duration;
  double s = 0, m = a, f = 2 * a;
  // f is the end of the chapter after the current one. For an interval of 300 and a duration of
  // 1000 the cells are 0 to 300, 300 to 600, and 600 to the end (400 seconds). A duration of
  // exactly 600 gives a single cell.
  while (b > f) {
    AddSourceCell(source, s, m, kChapterCell, 0);
    s = m;
    m = f;
    f += a;
  }
  AddSourceCell(source, s, toEnd, kChapterCell, 0);
}

}  // namespace

std::unique_ptr<ProgramChain> MakeTitleChain(const std::string& vobFile, int chapterInterval, int duration,
                                             int postAction, int targetTitle) {
  auto chain = std::make_unique<ProgramChain>();
  CutIntoChapters(AddChainSource(*chain, vobFile), chapterInterval, duration);
  const Command command = MakePostCommand(postAction, targetTitle);
  AddPostCommand(*chain, command.data());
  return chain;
}

namespace {

int CountTitles(const std::vector<AuthorTitleSet>& sets) {
  int titles = 0;
  for (const AuthorTitleSet& set : sets)
    if (set.titles) titles += static_cast<int>(set.titles->chains.size());
  return titles;
}

}  // namespace

void SetAuthorProgressCallback(AuthorProgressCallback callback) { g_progress = callback; }
AuthorProgressCallback GetAuthorProgressCallback() { return g_progress; }

CDVDVideoAuthor::CDVDVideoAuthor() = default;
CDVDVideoAuthor::~CDVDVideoAuthor() = default;

int CDVDVideoAuthor::SetOutputFolder(const char* folder) {
  if (!folder) return -1;
  outputFolder_ = folder;
  return 0;
}

int CDVDVideoAuthor::AddTitleSet() {
  AuthorTitleSet set;
  set.menus = std::make_unique<MenuSet>();
  titleSets_.push_back(std::move(set));
  return 0;
}

int CDVDVideoAuthor::AddTitle(const char* vobFile, int chapterInterval, int duration, int postAction,
                              int targetTitle) {
  if (titleSets_.empty() || !vobFile) return -1;
  AuthorTitleSet& set = titleSets_.back();
  // The list is made with the first title, so a set without titles keeps a null pointer, which
  // CountTitles and WriteAll allow for.
  if (!set.titles) set.titles = std::make_unique<ProgramChainList>(kDomainTitles);
  set.titles->chains.push_back(MakeTitleChain(vobFile, chapterInterval, duration, postAction, targetTitle));
  return 0;
}

int CDVDVideoAuthor::AddTitleSetMenus() {
  if (titleSets_.empty()) return 0;
  AuthorTitleSet& set = titleSets_.back();
  if (set.menuList) AddMenuLanguage(*set.menus, "en", std::move(set.menuList));
  return 0;
}

int CDVDVideoAuthor::WriteDVDVideo() {
  // Declared outside the try block so that the handlers can still remove what the run recorded.
  DvdRunFiles created;
  try {
    WriteAll(created);
    return 0;
  } catch (const FatalStageError& error) {
    // AuthorFatal logged its message before throwing, so nothing is logged here, unlike in the
    // handler below.
    created.RemoveAll();
    return error.status();
  } catch (const std::exception& error) {
    AuthorLog("ERR:  %s\n", error.what());
    created.RemoveAll();
    return 1;
  }
}

void CDVDVideoAuthor::WriteAll(DvdRunFiles& created) {
  // The model leaves the object before any writing, so after a failed run too the titles must be
  // added again.
  std::vector<AuthorTitleSet> sets = std::move(titleSets_);
  titleSets_.clear();
  CheckTitleCount(CountTitles(sets));
  TitleSetWriteOptions options;
  options.folder = outputFolder_;
  options.vobs.progress = g_progress;
  options.vobs.splitSectors = splitSectors_;
  options.vobs.created = &created;
  int lastTitleSet = 0;
  for (AuthorTitleSet& set : sets) {
    lastTitleSet = WriteTitleSet(*set.menus, set.titles.get(), options);
    // Frees the model of a finished title set before the next one is written.
    set = AuthorTitleSet{};
  }
  MenuSet managerMenus;
  WriteVideoManager(nullptr, managerMenus, outputFolder_, lastTitleSet, options.vobs);
}
