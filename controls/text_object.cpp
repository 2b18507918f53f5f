/*
 * Draws a centred, word-wrapped text in its own colour and font, and moves it to and from
 * archives. Draw builds a GDI font from the stored description on each call and puts the device
 * context's mode, colour and font back afterwards. Serialize uses one field order for both loading
 * and storing.
 */
#include "controls/text_object.h"

#include <algorithm>

#include "controls/arial_font.h"
#include "platform/archive/archive_string.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/text.h"

namespace {

constexpr LONG kTextHeight = 16;
constexpr LONG kFallbackHeight = 24;
constexpr UINT kTextFormat = DT_CENTER | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX | DT_EDITCONTROL;

// The 60 bytes of a font description, field by field.
void ExchangeFont(CArchive& archive, LOGFONT& font) {
  // The order is the stored layout: five 4-byte values, eight single bytes and 32 bytes of face
  // name, 20 + 8 + 32 = 60. Reordering the lists would misread existing archives.
  for (LONG* field : {&font.lfHeight, &font.lfWidth, &font.lfEscapement, &font.lfOrientation, &font.lfWeight})
    ExchangeField(archive, *field);
  for (BYTE* field : {&font.lfItalic, &font.lfUnderline, &font.lfStrikeOut, &font.lfCharSet, &font.lfOutPrecision,
                      &font.lfClipPrecision, &font.lfQuality, &font.lfPitchAndFamily})
    ExchangeField(archive, *field);
  if (archive.IsStoring()) {
    archive.Write(font.lfFaceName, LF_FACESIZE);
  } else {
    archive.ReadExactly(font.lfFaceName, LF_FACESIZE);
    // Loaded bytes may fill all 32 places without a terminator.
    font.lfFaceName[LF_FACESIZE - 1] = '\0';
    // Zooming multiplies the height: a stored one is held to what can be drawn.
    for (LONG* size : {&font.lfHeight, &font.lfWidth}) *size = std::clamp(*size, -kMaxFontHeight, kMaxFontHeight);
  }
}

}  // namespace

const CRuntimeClass CText::classCText{"CText", 124, 0, [] { return static_cast<CObject*>(new CText); },
                                      &CObject::classCObject};

CText::CText(const RECT& rect, COLORREF color, const std::string& text)
    : m_color(color), m_text(text), m_font(ArialFont(kTextHeight, FW_NORMAL)) {
  SetRect(rect);
}

void CText::Draw(HDC dc, int dx, int dy) {
  RECT r = DrawingRect(dc, dx, dy);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColor = SetTextColor(dc, m_color);
  if (!IsPrinting(dc)) m_font.lfHeight = Zoomed(m_font.lfHeight);
  HFONT font = CreateFontIndirect(&m_font);
  // The fallback replaces m_font itself, so later draws and a later Serialize use the Arial too.
  if (!font) {
    m_font = ArialFont(kFallbackHeight, FW_NORMAL);
    font = CreateFontIndirect(&m_font);
  }
  HGDIOBJ oldFont = SelectObject(dc, font);
  if (!m_hidden) DrawText(dc, m_text.c_str(), -1, &r, static_cast<UINT>(m_format) | kTextFormat);
  // The font must leave the device context before it is deleted.
  SelectObject(dc, oldFont);
  DeleteObject(font);
  SetTextColor(dc, oldColor);
  SetBkMode(dc, oldMode);
}

void CText::Serialize(CArchive& archive) {
  CMyBaseObject::Serialize(archive);
  // Locals of fixed archive types take the loaded values; when storing, the copy back changes
  // nothing.
  DWORD color = m_color;
  LONG hidden = m_hidden, format = m_format;
  ExchangeField(archive, color);
  ExchangeField(archive, m_text);
  ExchangeField(archive, hidden);
  ExchangeField(archive, format);
  ExchangeFont(archive, m_font);
  m_color = color;
  m_hidden = hidden;
  m_format = format;
}
