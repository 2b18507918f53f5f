// Cancelling modes: before a dialog, a message box or a pop-up menu takes
// over, and when a window is disabled, the window that had the focus (or the
// disabled one) gets WM_CANCELMODE, so that hover looks and mouse captures
// end; a capture that window holds is released.
#pragma once

#include "platform/ui/messages.h"

void SendCancelMode(HWND hwnd);
// WM_CANCELMODE to the window with the focus, and to the capturing window
// when that is another one.
void CancelModeOfFocus();
