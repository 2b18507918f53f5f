// Regions: rectangles and what combining them or scanning figures makes,
// held as bands of spans (see Region). Device contexts clip to a region's
// bounding box; metafile playback clips to the region itself.
#pragma once

#include <vector>

#include "platform/gdi/gdi_objects.h"

HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
int OffsetRgn(HRGN rgn, int dx, int dy);
// NULLREGION, SIMPLEREGION (a rectangle) or COMPLEXREGION.
int GetRgnBox(HRGN rgn, RECT* rect);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT* rect);
// Sets `dest` to the two joined by the mode (RGN_AND, RGN_OR, RGN_XOR,
// RGN_DIFF; RGN_COPY copies the first); returns the kind of the result.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);

// The kind of region a set of bands makes.
int RegionKind(const Region& region);
// Makes the bands the region's: bands in any order of rows that do not
// overlap, their spans in any order; empty ones are dropped, neighbours that
// are alike merged, and the box follows.
void SetRegionBands(Region& region, std::vector<RegionBand> bands);
// The union of the rectangles into the region.
void SetRegionRects(Region& region, const std::vector<RECT>& rects);
// The band that holds the row, or null.
const RegionBand* RegionBandAt(const Region& region, LONG row);
