// CText: a word-wrapped text in a font and colour, drawn into its rectangle.
#pragma once

#include <string>

#include "controls/base_object.h"

class CText : public CMyBaseObject {
 public:
  static const CRuntimeClass classCText;
  const CRuntimeClass* GetRuntimeClass() const override { return &classCText; }

  CText() = default;
  // 16-pixel Arial.
  CText(const RECT& rect, COLORREF color, const std::string& text);

  void Serialize(CArchive& archive) override;
  void Draw(HDC dc, int dx, int dy) override;
  BOOL ContainsPoint(int x, int y) const override { return PointInZoomedRect(x, y); }

  COLORREF m_color = 0;
  std::string m_text;
  LOGFONT m_font;
  int m_hidden = 0;
  int m_format = 0;  // DrawText flags added to the fixed ones
};
