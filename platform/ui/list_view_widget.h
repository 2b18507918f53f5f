// The report-style list view: one column of rows with an optional picture
// from the small image list, single or multiple selection, custom draw.
#pragma once

#include <QAbstractScrollArea>

#include <string>
#include <vector>

#include "platform/ui/image_list.h"
#include "platform/ui/list_view.h"

class ListViewWidget : public QAbstractScrollArea {
 public:
  ListViewWidget(HWND hwnd, QWidget* parent);

  // The list-view messages and the mouse and paint messages of the default
  // procedure; false for any other.
  bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

 protected:
  void scrollContentsBy(int dx, int dy) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Item {
    std::string text;
    int image = 0;
    UINT state = 0;
    LPARAM param = 0;
  };

  bool Valid(int i) const { return i >= 0 && i < static_cast<int>(items_.size()); }
  int RowHeight() const;
  int IconWidth() const;
  RECT ItemRect(int i, int code) const;
  int ItemAt(int y) const;
  void SetState(int i, UINT state, UINT mask);
  void GetItem(LVITEM& item) const;
  void SetItem(const LVITEM& item);
  int NextItem(int start, UINT flags) const;
  void Select(int i);
  void Paint();
  void DrawItemDefault(PixelSurface& surface, int i);
  void UpdateScrollRange();

  HWND hwnd_;
  std::vector<Item> items_;
  HIMAGELIST smallImages_ = nullptr;
  DWORD extendedStyle_ = 0;
  int columnWidth_ = 0;
  int hotItem_ = -1;
};
