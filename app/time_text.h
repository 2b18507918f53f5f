// Times as the window shows them.
#pragma once

#include <string>

// "%02d:%02d:%02d": hours, minutes and seconds of a count of whole seconds.
std::string FormatDuration(int seconds);
