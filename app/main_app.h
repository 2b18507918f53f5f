// The application object: starts the desktop services and the skin, runs the
// main window modally and ends the program when it closes.
#pragma once

#include "platform/sys/win_types.h"

class CMainApp {
 public:
  // Returns FALSE: the program ends once the main window is gone.
  BOOL InitInstance();
};

extern CMainApp theApp;
