// Tooltips: texts shown when the mouse rests over a window. Qt watches the
// mouse itself, so the messages need no relaying; a tool covers its window.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/window.h"

class ToolTip {
 public:
  // Tooltips start active.
  BOOL Create(Window* parent, DWORD style = 0);
  bool IsCreated() const { return created_; }
  BOOL AddTool(Window* window, const std::string& text, const RECT* rect = nullptr, UINT_PTR id = 0);
  void UpdateTipText(const std::string& text, Window* window, UINT_PTR id = 0);
  int GetToolCount() const { return static_cast<int>(tools_.size()); }
  void Activate(BOOL active);
  // Longer tips wrap at this width in pixels; -1 does not wrap.
  int SetMaxTipWidth(int width);

 private:
  struct Tool {
    HWND window;
    UINT_PTR id;
    std::string text;
  };
  void Show(const Tool& tool) const;

  std::vector<Tool> tools_;
  bool created_ = false;
  bool active_ = true;
  int maxWidth_ = -1;
};
