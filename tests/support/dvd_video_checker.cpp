/*
 * Opens a DVD-Video structure with libdvdread and cross-checks its tables against each other and
 * against the navigation packs in the title VOBs. Run reads the video manager, then opens and
 * walks each title set, and compares the title search table last, once every set has been tried.
 * The checks report through Fault into the shared CheckResult; one that cannot go on returns,
 * while a plain mismatch is noted and the work continues.
 */
#include "tests/support/dvd_video_checker.h"

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>
#include <dvdread/nav_read.h>
#include <dvdread/nav_types.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace dvdcheck {
namespace {

struct DvdCloser {
  void operator()(dvd_reader_t* dvd) const { DVDClose(dvd); }
};
struct IfoCloser {
  void operator()(ifo_handle_t* ifo) const { ifoClose(ifo); }
};
struct FileCloser {
  void operator()(dvd_file_t* file) const { DVDCloseFile(file); }
};
using IfoPtr = std::unique_ptr<ifo_handle_t, IfoCloser>;

class Checker {
 public:
  explicit Checker(CheckResult& result) : result_(result) {}

  // Returns nothing, so a check can report and stop in one return statement. The arguments go to
  // snprintf unchanged, so strings must be passed as char pointers; text beyond 511 characters is
  // cut.
  template <typename... Args>
  void Fault(const char* format, Args... args) {
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    result_.faults.emplace_back(text);
  }

  void Run(const std::string& path) {
    // Declared before the IFO handles, so it is destroyed after them; they are opened through this
    // reader.
    std::unique_ptr<dvd_reader_t, DvdCloser> dvd(DVDOpen(path.c_str()));
    if (!dvd) return Fault("cannot open %s", path.c_str());
    IfoPtr vmg(ifoOpen(dvd.get(), 0));
    if (!vmg || !vmg->vmgi_mat || !vmg->tt_srpt) return Fault("cannot read the video manager");
    const int sets = vmg->vmgi_mat->vmg_nr_of_title_sets;
    if (sets < 1) return Fault("the video manager lists no title set");
    // Title sets are expected back to back after the video manager. If that ends at sector 999,
    // set 1 starts at 1000; a last sector of 4999 in set 1 then puts set 2 at 6000.
    uint32_t expectedStart = vmg->vmgi_mat->vmg_last_sector + 1;
    std::vector<IfoPtr> titleSets;
    for (int n = 1; n <= sets; ++n) {
      // An unreadable set stays in the list as a null entry, which keeps set n at index n - 1 for
      // CheckTitleSearch.
      titleSets.emplace_back(ifoOpen(dvd.get(), n));
      if (!titleSets.back()) {
        Fault("cannot read VTS_%02d_0.IFO", n);
        continue;
      }
      CheckTitleSet(dvd.get(), *titleSets.back(), n);
    }
    CheckTitleSearch(*vmg, titleSets, expectedStart);
  }

 private:
  void CheckTitleSearch(const ifo_handle_t& vmg, const std::vector<IfoPtr>& sets, uint32_t start) {
    const tt_srpt_t& tt = *vmg.tt_srpt;
    result_.titles = tt.nr_of_srpts;
    std::vector<uint32_t> setStarts;
    for (const IfoPtr& set : sets) {
      setStarts.push_back(start);
      if (set) start += set->vtsi_mat->vts_last_sector + 1;
    }
    for (int t = 0; t < tt.nr_of_srpts; ++t) {
      const title_info_t& title = tt.title[t];
      const int n = title.title_set_nr;
      if (n < 1 || n > static_cast<int>(sets.size()) || !sets[n - 1]) {
        Fault("title %d names title set %d", t + 1, n);
        continue;
      }
      const ifo_handle_t& vts = *sets[n - 1];
      if (title.vts_ttn < 1 || title.vts_ttn > vts.vts_ptt_srpt->nr_of_srpts) {
        Fault("title %d names title %d of title set %d", t + 1, title.vts_ttn, n);
        continue;
      }
      if (title.nr_of_ptts != vts.vts_ptt_srpt->title[title.vts_ttn - 1].nr_of_ptts)
        Fault("title %d: %d chapters in TT_SRPT, %d in the title set", t + 1, title.nr_of_ptts,
              vts.vts_ptt_srpt->title[title.vts_ttn - 1].nr_of_ptts);
      if (title.title_set_sector != setStarts[n - 1])
        Fault("title %d: title set starts at %u, expected %u", t + 1, title.title_set_sector, setStarts[n - 1]);
    }
  }

  static double Seconds(const dvd_time_t& t) {
    // Each byte holds two decimal digits, one per nibble, and the top two bits of frame_u select
    // the rate. Hour 0x01, minute 0x02, second 0x15 and frame_u 0xD2 give 3600 + 120 + 15 + 12 /
    // 30 = 3735.4 s.
    auto bcd = [](uint8_t b) { return (b >> 4) * 10 + (b & 15); };
    const double fps = (t.frame_u >> 6) == 3 ? 30 : 25;
    return bcd(t.hour) * 3600.0 + bcd(t.minute) * 60.0 + bcd(t.second) + bcd(t.frame_u & 0x3F) / fps;
  }

  void CheckChains(const ifo_handle_t& vts, int n) {
    const pgcit_t* pgcit = vts.vts_pgcit;
    if (!pgcit) return Fault("VTS %d: no PGCIT", n);
    for (int p = 0; p < pgcit->nr_of_pgci_srp; ++p) {
      const pgc_t* pgc = pgcit->pgci_srp[p].pgc;
      double sum = 0;
      for (int c = 0; c < pgc->nr_of_cells; ++c) sum += Seconds(pgc->cell_playback[c].playback_time);
      const double total = Seconds(pgc->playback_time);
      // Allows a little over one 25 fps frame (0.040 s) per cell, so ten cells may differ from the
      // chain by 0.41 s.
      if (sum - total > 0.041 * pgc->nr_of_cells || total - sum > 0.041 * pgc->nr_of_cells)
        Fault("VTS %d PGC %d: cells last %.3f s, the chain %.3f s", n, p + 1, sum, total);
    }
  }

  const cell_adr_t* CellOfSector(const c_adt_t& cells, uint32_t sector) {
    // last_byte is the offset of the table's final byte, so adding 1 gives its size; what remains
    // after the header is divided into entries.
    const int count = (cells.last_byte + 1 - C_ADT_SIZE) / sizeof(cell_adr_t);
    for (int i = 0; i < count; ++i)
      if (cells.cell_adr_table[i].start_sector <= sector && sector <= cells.cell_adr_table[i].last_sector)
        return &cells.cell_adr_table[i];
    return nullptr;
  }

  void CheckTitleSet(dvd_reader_t* dvd, const ifo_handle_t& vts, int n) {
    CheckChains(vts, n);
    if (!vts.vts_c_adt || !vts.vts_vobu_admap) return Fault("VTS %d: no C_ADT or VOBU_ADMAP", n);
    std::unique_ptr<dvd_file_t, FileCloser> file(DVDOpenFile(dvd, n, DVD_READ_TITLE_VOBS));
    if (!file) return Fault("VTS %d: cannot open the title VOBs", n);
    const uint32_t size = static_cast<uint32_t>(DVDFileSize(file.get()));
    const vobu_admap_t& map = *vts.vts_vobu_admap;
    const size_t mapEntries = (map.last_byte + 1 - VOBU_ADMAP_SIZE) / 4;
    size_t index = 0;
    int previousVob = -1;
    uint32_t previousEnd = 0;
    // Only the first sector of each VOBU is read. index counts VOBUs, and sector moves at the end
    // of the body by the length found in the pack.
    for (uint32_t sector = 0; sector < size; ++index) {
      unsigned char block[DVD_VIDEO_LB_LEN];
      if (DVDReadBlocks(file.get(), sector, 1, block) != 1) return Fault("VTS %d: cannot read sector %u", n, sector);
      // The parts sit at fixed places: pack header at 0, system header at 14, then two private
      // stream 2 packets, PCI with substream 0 at byte 44 and DSI with substream 1 at byte 1030.
      // The parsers below start one byte after each substream number, at 45 and 1031.
      const bool nav = !std::memcmp(block, "\0\0\1\xBA", 4) && !std::memcmp(block + 14, "\0\0\1\xBB", 4) &&
                       !std::memcmp(block + 38, "\0\0\1\xBF", 4) && block[44] == 0 &&
                       !std::memcmp(block + 1024, "\0\0\1\xBF", 4) && block[1030] == 1;
      if (!nav) return Fault("VTS %d: sector %u is not a navigation pack", n, sector);
      pci_t pci;
      dsi_t dsi;
      navRead_PCI(&pci, block + 0x2D);
      navRead_DSI(&dsi, block + 0x407);
      ++result_.vobus;
      if (pci.pci_gi.nv_pck_lbn != sector) Fault("VTS %d sector %u: PCI NV_PCK_LBN %u", n, sector, pci.pci_gi.nv_pck_lbn);
      if (dsi.dsi_gi.nv_pck_lbn != sector) Fault("VTS %d sector %u: DSI NV_PCK_LBN %u", n, sector, dsi.dsi_gi.nv_pck_lbn);
      const uint32_t ea = dsi.dsi_gi.vobu_ea;
      // VOBU_EA is the last sector relative to the pack: sector 100 with 49 ends at 149, and the
      // next VOBU is at 150. A wrong value ends the walk, since the next pack could not be found.
      if (ea == 0 || sector + ea >= size) return Fault("VTS %d sector %u: VOBU_EA %u", n, sector, ea);
      for (uint32_t ref : {dsi.dsi_gi.vobu_1stref_ea, dsi.dsi_gi.vobu_2ndref_ea, dsi.dsi_gi.vobu_3rdref_ea})
        if (ref > ea) Fault("VTS %d sector %u: reference end %u outside the VOBU (%u)", n, sector, ref, ea);
      const cell_adr_t* cell = CellOfSector(*vts.vts_c_adt, sector);
      if (!cell) {
        Fault("VTS %d sector %u: in no cell of C_ADT", n, sector);
      } else {
        if (cell->vob_id != dsi.dsi_gi.vobu_vob_idn || cell->cell_id != dsi.dsi_gi.vobu_c_idn)
          Fault("VTS %d sector %u: VOB/cell %d/%d, C_ADT says %d/%d", n, sector, dsi.dsi_gi.vobu_vob_idn,
                dsi.dsi_gi.vobu_c_idn, cell->vob_id, cell->cell_id);
        const bool lastOfCell = sector + ea == cell->last_sector;
        const uint32_t next = dsi.vobu_sri.next_vobu;
        if (lastOfCell && next != SRI_END_OF_CELL)
          Fault("VTS %d sector %u: last VOBU of its cell without the end-of-cell mark", n, sector);
        // The mask drops the two top bits, which are flags and not part of the distance.
        if (!lastOfCell && (next & 0x3FFFFFFF) != ea + 1)
          Fault("VTS %d sector %u: next VOBU %u, VOBU_EA + 1 is %u", n, sector, next & 0x3FFFFFFF, ea + 1);
      }
      // Times must join up only within one VOB; the start value -1 keeps the first VOBU out of the
      // comparison.
      if (dsi.dsi_gi.vobu_vob_idn == previousVob && pci.pci_gi.vobu_s_ptm != previousEnd)
        Fault("VTS %d sector %u: S_PTM %u, previous E_PTM %u", n, sector, pci.pci_gi.vobu_s_ptm, previousEnd);
      if (pci.pci_gi.vobu_e_ptm <= pci.pci_gi.vobu_s_ptm)
        Fault("VTS %d sector %u: E_PTM %u not after S_PTM %u", n, sector, pci.pci_gi.vobu_e_ptm, pci.pci_gi.vobu_s_ptm);
      previousVob = dsi.dsi_gi.vobu_vob_idn;
      previousEnd = pci.pci_gi.vobu_e_ptm;
      if (index >= mapEntries || map.vobu_start_sectors[index] != sector)
        Fault("VTS %d: VOBU_ADMAP entry %zu is not sector %u", n, index, sector);
      if (index > 0 && index < mapEntries && map.vobu_start_sectors[index] <= map.vobu_start_sectors[index - 1])
        Fault("VTS %d: VOBU_ADMAP not ascending at entry %zu", n, index);
      sector += ea + 1;
    }
    if (index != mapEntries) Fault("VTS %d: %zu VOBUs walked, VOBU_ADMAP lists %zu", n, index, mapEntries);
  }

  CheckResult& result_;
};

}  // namespace

CheckResult CheckDvdVideo(const std::string& path) {
  CheckResult result;
  Checker(result).Run(path);
  return result;
}

}  // namespace dvdcheck
