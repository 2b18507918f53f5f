// In-memory title lists with evenly spaced VOBUs, for tests of the cell
// mapping, the IFO tables and the navigation packs.
#pragma once

#include <memory>
#include <string>

#include "authoring/cells.h"
#include "authoring/dvd_author.h"
#include "authoring/model.h"

// One title per call, each in a VOB of its own with `vobus` VOBUs of
// `ticks` each and `sectors` sectors each (25 frames/s).
class SyntheticTitles {
 public:
  SyntheticTitles() : list(kDomainTitles) { list.titleVobs->video.frameRate = 3; }

  ProgramChain& AddTitle(int vobus, int ticks, int sectors, int chapterSeconds = 300) {
    const std::string name = "title" + std::to_string(list.chains.size()) + ".vob";
    list.chains.push_back(MakeTitleChain(name, chapterSeconds, vobus * ticks / 90000, PostNone, 0));
    specs.push_back({vobus, ticks, sectors});
    return *list.chains.back();
  }

  // Collects the sources, lays out the VOBUs and maps the cells.
  VideoObjectSet& Build() {
    VideoObjectSet& set = *list.titleVobs;
    CollectChainSources(list, set);
    int sector = 0;
    for (size_t i = 0; i < set.objects.size(); ++i) {
      VideoObject& object = *set.objects[i];
      object.vobId = static_cast<int>(i + 1);
      for (int v = 0; v < specs[i].vobus; ++v) {
        VobuEntry e;
        e.sector = sector;
        e.lastSector = sector + specs[i].sectors - 1;
        e.fileNumber = 1;
        e.fileSector = sector;
        e.hasVideo = true;
        e.start = v * specs[i].ticks;
        e.end = e.start + specs[i].ticks;
        e.videoStart = e.start;
        e.videoEnd = e.end;
        object.vobus.push_back(e);
        sector += specs[i].sectors;
      }
    }
    MapCellsToVobus(set);
    return set;
  }

  ProgramChainList list;

 private:
  struct Spec {
    int vobus, ticks, sectors;
  };
  std::vector<Spec> specs;
};
