/*
 * Stores tip texts by window handle and id, and hands them to the tool tip of the window's Qt
 * widget. Changes of text, width or active state all end in Show, which works out the widget's tip
 * afresh from the stored tool.
 */
#include "platform/ui/tooltip.h"

#include <QString>
#include <QWidget>

BOOL ToolTip::Create(Window*, DWORD) {
  created_ = true;
  return TRUE;
}

BOOL ToolTip::AddTool(Window* window, const std::string& text, const RECT*, UINT_PTR id) {
  if (!created_ || !window || !window->GetSafeHwnd()) return FALSE;
  tools_.push_back({window->GetSafeHwnd(), id, text});
  Show(tools_.back());
  return TRUE;
}

void ToolTip::UpdateTipText(const std::string& text, Window* window, UINT_PTR id) {
  for (Tool& tool : tools_) {
    if (window && tool.window == window->GetSafeHwnd() && tool.id == id) {
      tool.text = text;
      Show(tool);
    }
  }
}

void ToolTip::Activate(BOOL active) {
  active_ = active;
  for (const Tool& tool : tools_) Show(tool);
}

// Returns the former width, so a caller can restore it.
int ToolTip::SetMaxTipWidth(int width) {
  const int previous = maxWidth_;
  maxWidth_ = width;
  for (const Tool& tool : tools_) Show(tool);
  return previous;
}

void ToolTip::Show(const Tool& tool) const {
  // The handle is resolved at each call, so a tool whose window has since been destroyed is
  // skipped.
  Window* window = Window::FromHandle(tool.window);
  QWidget* w = window ? window->Widget() : nullptr;
  if (!w) return;
  QString text = QString::fromStdString(tool.text).toHtmlEscaped();
  // Rich text lets a long tip wrap at the maximum width.
  if (maxWidth_ > 0 && !text.isEmpty())
    text = QStringLiteral("<p style='white-space:pre-wrap; max-width:%1px'>%2</p>").arg(maxWidth_).arg(text);
  // An empty tip switches Qt's off, while the tool keeps its text for the next Activate.
  w->setToolTip(active_ ? text : QString());
}
