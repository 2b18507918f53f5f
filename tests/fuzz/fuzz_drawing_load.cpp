// libFuzzer target: loading a stored list of drawing objects (pictures,
// texts, thumbnails, metafile pictures) and drawing what loaded into a
// small memory context. A thumbnail's picture and frame belong to its owner,
// which the target stands in for: each thumbnail shows the drawing object
// stored before it in the frame stored after it. Text draws nothing here:
// no text engine is installed.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "controls/base_object.h"
#include "controls/drawing_object_classes.h"
#include "controls/thumbnail_object.h"
#include "platform/archive/object_list.h"
#include "platform/gdi/gdi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered = (RegisterDrawingObjectClasses(), true);
  (void)registered;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  CArchive archive(in);
  CObList objects;
  try {
    objects.Serialize(archive);
  } catch (const CArchiveException&) {
    // Refused: what loaded before the fault is deleted below.
  }
  std::vector<CMyBaseObject*> drawings;
  for (CObject* object : objects)
    if (auto* drawing = dynamic_cast<CMyBaseObject*>(object)) drawings.push_back(drawing);
  // Thumbnails are never parts: one would draw the other without end.
  auto isPart = [&](std::size_t i) { return i < drawings.size() && !dynamic_cast<CThumbNailObj*>(drawings[i]); };
  for (std::size_t i = 0; i < drawings.size(); ++i)
    if (auto* thumbnail = dynamic_cast<CThumbNailObj*>(drawings[i])) {
      if (i > 0 && isPart(i - 1)) thumbnail->m_picture = &drawings[i - 1];
      if (isPart(i + 1)) thumbnail->m_frame = drawings[i + 1];
    }
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(64, 64, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (CMyBaseObject* drawing : drawings) {
    drawing->Draw(dc, 0, 0);
    drawing->DrawSelectionFrame(dc, 0, 0, TRUE);
  }
  for (CObject* object : objects) delete object;
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return 0;
}
