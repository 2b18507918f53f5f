// Strings in an archive, in the classic string form: the length as a BYTE
// below 255, else 0xFF and a WORD below 0xFFFE, else 0xFF, 0xFFFF and a
// DWORD; then the bytes (UTF-8 here, as the program's texts are).
#pragma once

#include <string>

#include "platform/archive/archive.h"

CArchive& operator<<(CArchive& archive, const std::string& text);
// Refuses a length beyond the archive, and the wide-character form.
CArchive& operator>>(CArchive& archive, std::string& text);
