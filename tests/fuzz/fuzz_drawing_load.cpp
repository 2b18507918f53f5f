// libFuzzer target: loading a stored list of drawing objects (pictures,
// texts, thumbnails, metafile pictures) and drawing what loaded into a
// small memory context. Text draws nothing here: no text engine is
// installed.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "controls/base_object.h"
#include "controls/drawing_object_classes.h"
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
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(64, 64, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (CObject* object : objects) {
    if (auto* drawing = dynamic_cast<CMyBaseObject*>(object)) {
      drawing->Draw(dc, 0, 0);
      drawing->DrawSelectionFrame(dc, 0, 0, TRUE);
    }
    delete object;
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return 0;
}
