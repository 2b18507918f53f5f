// WM_SYSCOLORCHANGE: every window hears of it when the look in use changes
// the system colours (Qt's application palette).
#pragma once

// Sends WM_SYSCOLORCHANGE to every window, parents before their children.
void BroadcastSysColorChange();
// Makes a change of the application palette broadcast it; the window layer
// calls this once at start.
void WatchSysColorChanges();
