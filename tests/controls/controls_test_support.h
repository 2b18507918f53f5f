// What the controls' tests share: a recorder in place of the URL spawner and
// of the sound player, the mouse moved through the window layer, and pixels
// of painted surfaces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/media/play_sound.h"
#include "platform/sys/open_url.h"
#include "platform/ui/window.h"

// Records every program a URL would start; answers each with the error given.
class SpawnRecorder {
 public:
  explicit SpawnRecorder(int error = 0);
  ~SpawnRecorder();
  SpawnRecorder(const SpawnRecorder&) = delete;
  SpawnRecorder& operator=(const SpawnRecorder&) = delete;
  std::vector<std::vector<std::string>> calls;

 private:
  UrlSpawner previous_;
};

// Records every sound instead of playing it.
class SoundRecorder {
 public:
  SoundRecorder();
  ~SoundRecorder();
  SoundRecorder(const SoundRecorder&) = delete;
  SoundRecorder& operator=(const SoundRecorder&) = delete;
  std::vector<std::string> played;

 private:
  PlaySoundHook previous_;
};

// Moves the mouse to a point of the window's client area: the cursor goes
// there and the window gets the mouse move, as from the desktop.
void MoveMouseTo(Window& window, POINT client);
// Moves the cursor off every window of the test, far from the given one.
void MoveMouseAway(Window& window);
// A mouse move over the window with the left button held.
void DragMouseOver(Window& window, POINT client);
// Sends Qt's leave event to the window, as when the mouse leaves it.
void LeaveWindow(Window& window);

// Repaints the window now and returns what its surface shows.
const PixelSurface& PaintedSurface(Window& window);
COLORREF PixelAt(const PixelSurface& surface, int x, int y);
// How many pixels of the surface have the colour.
int CountColor(const PixelSurface& surface, COLORREF color);

// A memory context over a new w x h colour bitmap filled with the colour.
struct MemorySurface {
  MemorySurface(int w, int h, COLORREF fill);
  ~MemorySurface();
  MemorySurface(const MemorySurface&) = delete;
  MemorySurface& operator=(const MemorySurface&) = delete;
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ previous;
};

// A w x h colour bitmap: the left part (x < split) in one colour, the rest in another.
HBITMAP SplitBitmap(int w, int h, int split, COLORREF left, COLORREF right);
