// Cells and programs over the VOBUs the VOB writer recorded, the searches
// over a video object's VOBUs and packets, and the audio-gap test of cells.
#pragma once

#include "authoring/model.h"

// The VOBU in first..last whose start is the last at or before time;
// first - 1 before VOBU first, last + 1 at or after the end of VOBU last.
int FindVobuByTime(const VideoObject& object, int time, int first, int last);
// The VOBU nearest to time (relative to the object's first VOBU start).
int NearestVobu(const VideoObject& object, int time);
int FirstVobuOfCell(const VideoObject& object, int cell);
int CellDuration(const VideoObject& object, int cell);
int VobuBySector(const VideoObject& object, int sector);
int NextVideoVobu(const VideoObject& object, int index, int direction);
int PacketIndexAt(const AudioChannelTrack& track, int time);
int AudioSectorAt(const VideoObject& object, int channel, int vobuStart, int vobuEnd);
int RelativeVobuOffset(const VideoObject& object, int current, int target, bool betweenCheck, uint32_t none);

// Snaps the source cells to VOBUs, numbers the cells of every VOB and counts
// the cells, programs and chapters of every chain.
void MapCellsToVobus(VideoObjectSet& set);

// Playback time of a chain: the sum of its cells' durations.
int ProgramChainDuration(const ProgramChain& chain);

// 1 when the join of two cells (ids cell + 256 x VOB id) has an audio gap
// on the channel or cannot be judged; 0 when it is seamless.
int AudioGap(const VideoObjectSet& set, int previousCell, int nextCell, int channel);
