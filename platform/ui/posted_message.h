// Posted messages travel through Qt's event queue.
#pragma once

#include "platform/ui/messages.h"

// Queues the message for the window; safe from any thread.
void PostWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
