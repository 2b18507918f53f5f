// Cursors over windows, and the icons of top-level windows. Cursors and icons
// are the drawing layer's (loaded by resource id there); the standard shapes
// come from LoadStandardCursor.
#pragma once

#include "platform/gdi/icons.h"
#include "platform/ui/messages.h"

constexpr int IDC_ARROW = 32512;
constexpr int IDC_IBEAM = 32513;
constexpr int IDC_WAIT = 32514;
constexpr int IDC_CROSS = 32515;
constexpr int IDC_SIZEALL = 32646;
constexpr int IDC_HAND = 32649;

// One of the IDC_ shapes; null for any other id. Never destroyed.
HCURSOR LoadStandardCursor(int id);
// Shows the cursor over the window the message being handled is for (else
// the one under the mouse) until the next default WM_SETCURSOR handling
// puts the arrow back; null shows the arrow. Returns the previous cursor.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
