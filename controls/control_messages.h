// Message handlers that several controls share.
#pragma once

#include "platform/ui/message_map.h"
#include "platform/ui/window.h"

// WM_ERASEBKGND answered TRUE without erasing: the control paints its whole face.
inline MessageEntry KeepBackgroundOnErase() {
  return {WM_ERASEBKGND, 0, 0, [](Window&, WPARAM, LPARAM, LRESULT& result) {
            result = TRUE;
            return true;
          }};
}

// WM_CREATE with default handling: -1 when that failed, else 0.
inline MessageEntry DefaultCreate() {
  return {WM_CREATE, 0, 0, [](Window& window, WPARAM, LPARAM, LRESULT& result) {
            result = window.Default() == -1 ? -1 : 0;
            return true;
          }};
}
