// libav's own log lines while a media file is probed or read for its facts
// and pictures: they go to the program's logger at its levels instead of
// straight to the terminal, since a real file's damage is no error of ours.
#pragma once

// The logger level of a libav level; 0 for lines below the logger's debug.
int LoggerLevelOfLibav(int libavLevel);

// Makes the logger libav's log callback; called before every probe and grab.
void RouteLibavLogToLogger();
