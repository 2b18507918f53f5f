/*
 * Reads a title-set IFO at fixed offsets and reduces it to a TitleSetSummary. ReadHeader comes
 * first: it checks the sector counts and passes on the file size and table position they imply,
 * which ReadChapters uses as its bounds. Failed checks end in IfoFile::Reject, which does not
 * return, so the code after a check can rely on it.
 */
#include "authoring/vts_ifo_reader.h"

#include <unistd.h>

#include <cstring>

#include "authoring/author_log.h"
#include "authoring/ifo_tables.h"
#include "authoring/model.h"
#include "authoring/vts_ifo_layout.h"
#include "platform/sys/byte_order.h"
#include "platform/sys/input_file.h"

namespace {

constexpr int kMaxChapters = 99;

// Owns the descriptor from construction to destruction. Copying is deleted because two owners
// would close the same descriptor.
class IfoFile {
 public:
  explicit IfoFile(const std::string& path) : path_(path) {
    std::string problem;
    file_ = OpenRegularInput(path, problem);
    if (file_ < 0) AuthorFatal("ERR:  cannot open %s: %s\n", path.c_str(), problem.c_str());
  }
  ~IfoFile() { ::close(file_); }
  IfoFile(const IfoFile&) = delete;
  IfoFile& operator=(const IfoFile&) = delete;

  // Exactly count bytes at offset, or the run ends.
  std::vector<uint8_t> Read(uint64_t offset, size_t count) const {
    std::vector<uint8_t> bytes(count);
    size_t got = 0;
    while (got < count) {
      // pread may deliver less than asked for, hence the loop. Both end of file and a read error
      // end the run here.
      const ssize_t n = ::pread(file_, bytes.data() + got, count - got, static_cast<off_t>(offset + got));
      if (n <= 0) Reject("the file is too short");
      got += static_cast<size_t>(n);
    }
    return bytes;
  }

  [[noreturn]] void Reject(const char* reason) const {
    AuthorFatal("ERR:  %s is not a usable title-set IFO: %s\n", path_.c_str(), reason);
  }

 private:
  std::string path_;
  int file_ = -1;
};

// h must reach to the end of the attribute blocks, 0x100 + 768 = 1024 bytes; the caller passes a
// whole sector.
void ReadHeader(const IfoFile& ifo, const std::vector<uint8_t>& h, TitleSetSummary& summary, uint32_t& pttSector,
                uint64_t& ifoBytes) {
  if (std::memcmp(h.data(), vtsi::kIdentifier, vtsi::kIdentifierLength) != 0) ifo.Reject("no DVDVIDEO-VTS identifier");
  // Widened before the 1 is added, so a stored 0xFFFFFFFF does not wrap round to zero sectors.
  const uint64_t ifoSectors = uint64_t(GetBE32(&h[vtsi::kLastSectorOfIfo])) + 1;
  const uint64_t setSectors = uint64_t(GetBE32(&h[vtsi::kLastSectorOfSet])) + 1;
  const uint32_t menuVobs = GetBE32(&h[vtsi::kMenuVobStart]);
  pttSector = GetBE32(&h[vtsi::kPttTable]);
  // The IFO needs its header and at least one table sector, and the set must hold more than two
  // IFO copies: with 10 IFO sectors, 20 is refused and 21 passes. The INT32_MAX limit makes the
  // cast to int below lossless.
  if (ifoSectors < 2 || setSectors > INT32_MAX || setSectors <= 2 * ifoSectors)
    ifo.Reject("its sector counts do not fit together");
  if (pttSector < 1 || pttSector >= ifoSectors) ifo.Reject("its part-of-title table lies outside the file");
  // Zero stands for a set without menus, so it skips the range check.
  if (menuVobs != 0 && (menuVobs < ifoSectors || menuVobs >= setSectors)) ifo.Reject("its menu VOBs lie outside the title set");
  ifoBytes = ifoSectors * kIfoSector;
  summary.menusPresent = menuVobs != 0;
  summary.sectors = static_cast<int>(setSectors);
  std::memcpy(summary.category, &h[vtsi::kCategory], sizeof summary.category);
  std::memcpy(summary.attributes, &h[vtsi::kMenuAttributes], sizeof summary.attributes);
}

// The chapters of each title: the distance from its list to the next one's,
// the last list ending at the table's end address.
void ReadChapters(const IfoFile& ifo, uint64_t tableStart, uint64_t ifoBytes, TitleSetSummary& summary) {
  const std::vector<uint8_t> head = ifo.Read(tableStart, ptt::kTitleOffsets);
  const unsigned titles = GetBE16(&head[ptt::kTitleCount]);
  const uint64_t end = uint64_t(GetBE32(&head[ptt::kEndAddress])) + 1;
  const uint64_t lists = ptt::kTitleOffsets + 4 * uint64_t(titles);
  if (titles < 1 || titles > kMaxTitles) ifo.Reject("its title count is not between 1 and 99");
  // Also limits how much the next line allocates and reads, since end comes from the file.
  if (end <= lists || tableStart + end > ifoBytes) ifo.Reject("its part-of-title table runs past the file");
  const std::vector<uint8_t> table = ifo.Read(tableStart, static_cast<size_t>(end));
  uint64_t offset = lists;
  for (unsigned i = 0; i < titles; ++i) {
    // With two titles the lists start at 16; a second offset of 28 and an end of 36 give 3 and 2
    // chapters. The first title's stored offset is not consulted: its list is taken to follow the
    // offsets directly.
    const uint64_t next = i + 1 < titles ? GetBE32(&table[ptt::kTitleOffsets + 4 * (i + 1)]) : end;
    // A next offset that does not move forward gives 0 chapters, refused below, instead of a huge
    // unsigned difference.
    const uint64_t chapters = next > offset ? (next - offset) / ptt::kEntryBytes : 0;
    if (next > end || (next - offset) % ptt::kEntryBytes != 0 || chapters < 1 || chapters > kMaxChapters)
      ifo.Reject("a title's chapter list is out of place");
    summary.chapters.push_back(static_cast<int>(chapters));
    offset = next;
  }
}

}  // namespace

TitleSetSummary ReadTitleSetSummary(const std::string& path) {
  const IfoFile ifo(path);
  TitleSetSummary summary;
  uint32_t pttSector = 0;
  uint64_t ifoBytes = 0;
  ReadHeader(ifo, ifo.Read(0, kIfoSector), summary, pttSector, ifoBytes);
  ifo.Read(ifoBytes - 1, 1);  // the whole IFO is there
  ReadChapters(ifo, uint64_t(pttSector) * kIfoSector, ifoBytes, summary);
  return summary;
}
