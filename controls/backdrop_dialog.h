// CBackdropDialog: a dialog that paints a bitmap behind its controls in one
// of thirteen arrangements, and that can be dragged by its client area.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/ui/dialog.h"

// Arrangements of the backdrop.
enum BackdropArrangement : int {
  kBackdropTile = 0,
  kBackdropCentre = 1,
  kBackdropStretch = 2,
  kBackdropTileTop = 3,
  kBackdropTileBottom = 4,
  kBackdropTileLeft = 5,
  kBackdropTileRight = 6,
  kBackdropTopLeft = 7,
  kBackdropTopRight = 8,
  kBackdropTopCentre = 9,
  kBackdropBottomLeft = 10,
  kBackdropBottomRight = 11,
  kBackdropBottomCentre = 12,
};

class CBackdropDialog : public Dialog {
 public:
  using Dialog::Dialog;

  // The bitmap stays the caller's; null makes a plain dialog.
  void SetBackdrop(HBITMAP bitmap, int arrangement);
  // Draws the backdrop into a context of the given size.
  void DrawBackdrop(HDC dc, int width, int height) const;

  HBITMAP m_backdrop = nullptr;
  int m_backdropWidth = 0;
  int m_backdropHeight = 0;
  int m_arrangement = kBackdropTile;
  int m_dragFlag = 0;

 protected:
  const MessageMap* GetMessageMap() const override;
  // Runs after every backdrop paint with the memory context it was composed in.
  virtual void OnBackdropPainted(HDC memoryDC) {}

 private:
  LRESULT OnLButtonDown(WPARAM, LPARAM);
  LRESULT OnSize(WPARAM, LPARAM);
  LRESULT OnEraseBkgnd(WPARAM, LPARAM);
};
