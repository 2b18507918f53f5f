// Runs the main window modally, as the program does, and drives it from
// inside its modal loop; the boxes and pickers go to a responder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/main_dlg.h"
#include "platform/gdi/pixel_surface.h"
#include "tests/support/test_responder.h"

namespace apptest {

// Shows the window, runs the steps in its modal loop, then closes it with its
// close box. Returns what DoModal returned.
INT_PTR RunMainWindow(const std::function<void(CMainDlg&)>& steps);

// Lets the window layer run for a while of real time.
void Pump(int ms);

// Sends the control a click, as a mouse click on it does.
void Click(CMainDlg& dlg, int id);

// Generated Windows Media files of the tests: a WMV2 clip with WMA sound of
// the given length, and one whose video nothing decodes.
std::string Clip(const std::string& name, double seconds);
std::string UndecodableClip();

// Adds the files through the add button and the file picker.
void AddFiles(CMainDlg& dlg, TestResponder& responder, const std::vector<std::string>& paths);

// The colour at a point of a grabbed window, as a COLORREF.
COLORREF PixelAt(const PixelSurface& surface, int x, int y);

// Counts the decoder-information dialogs and About boxes shown from now on
// and closes each with its OK button as soon as its modal loop runs.
class DialogWatch {
 public:
  DialogWatch();
  ~DialogWatch();
  int DecoderDialogs() const;
  int AboutBoxes() const;
};

}  // namespace apptest
