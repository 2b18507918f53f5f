// The X tools the tests under Xvfb drive windows with: xdotool to click and
// press keys, xprop to read what the window manager sees.
#pragma once

#include <QPoint>

#include <string>
#include <vector>

class Window;

// Runs the tool and returns its exit status and what it printed; the status
// is -1 when the tool cannot be run.
struct ToolRun {
  int status = -1;
  std::string output;
};
ToolRun RunTool(std::vector<std::string> argv);

// Clicks the window at the point (its middle by default) through the X
// server; false when xdotool failed.
bool ClickWithXdotool(Window& window);
bool ClickWithXdotool(Window& window, QPoint local);

// Prints the failure and returns the exit status of a failed check.
int Fail(const char* what);
