// Serialisable objects and their classes: every class that an archive can
// create by name has a runtime-class record (name, layout size, schema, a
// creator and the base it names) registered with AfxClassInit. An object is
// stored as a class tag followed by the bytes its Serialize writes:
//   WORD 0x0000                         no object
//   WORD 0xFFFF, WORD schema,           a class not yet met in this archive
//   WORD name length, name bytes
//   WORD 0x8000 | n                     the n-th class met (from 1)
// Loading refuses an unknown class, a schema other than the registered one
// and a class that does not derive from the expected one.
#pragma once

#include <string_view>

#include "platform/archive/archive.h"

class CObject;

struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;  // the class's size in the 32-bit layout of the stored files
  UINT m_wSchema;
  CObject* (*m_pfnCreateObject)();  // null: not creatable by name
  const CRuntimeClass* m_pBaseClass;

  // A default-constructed object; null when the class cannot be created.
  CObject* CreateObject() const;
  bool IsDerivedFrom(const CRuntimeClass* base) const;
  // The registered class of that name, or null.
  static const CRuntimeClass* FromName(std::string_view name);
};

class CObject {
 public:
  virtual ~CObject() = default;
  virtual const CRuntimeClass* GetRuntimeClass() const;
  virtual void Serialize(CArchive& archive) {}
  bool IsKindOf(const CRuntimeClass* runtimeClass) const;

  static const CRuntimeClass classCObject;

 protected:
  CObject() = default;
};

// Makes the class creatable by name (repeated calls are harmless).
void AfxClassInit(const CRuntimeClass* runtimeClass);

void WriteObject(CArchive& archive, const CObject* object);
// A new object the caller owns, or null for a stored "no object". With an
// expected class the object must derive from it (by the records' bases).
CObject* ReadObject(CArchive& archive, const CRuntimeClass* expected);

// Element counts: a WORD, or 0xFFFF and a DWORD for larger ones.
void WriteCount(CArchive& archive, DWORD count);
DWORD ReadCount(CArchive& archive);
