/*
 * Stores objects together with the class needed to create them again, and keeps the registry that
 * finds a class by its stored name. WriteObject sends a class tag, for a new class also its schema
 * and name, and then lets the object serialise itself; ReadObject reverses these steps. Tags index
 * archive.classes, so that list must grow in the same order on both sides. A class has to be
 * registered through AfxClassInit before its objects can be loaded.
 */
#include "platform/archive/object_stream.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr WORD kNullTag = 0x0000;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassIndexFlag = 0x8000;
constexpr WORD kMaxClassIndex = 0x7FFF;
constexpr WORD kBigCountTag = 0xFFFF;

// A static inside the function exists from its first use, so classes may register during static
// initialisation in any order.
std::vector<const CRuntimeClass*>& Registry() {
  static std::vector<const CRuntimeClass*> classes;
  return classes;
}

WORD ClassTag(CArchive& archive, const CRuntimeClass* runtimeClass) {
  // Indices count from 1: the second class in the list gets tag 0x8002.
  for (std::size_t i = 0; i < archive.classes.size(); ++i)
    if (archive.classes[i] == runtimeClass) return static_cast<WORD>(kClassIndexFlag | (i + 1));
  return kNewClassTag;
}

const CRuntimeClass* ReadNewClass(CArchive& archive) {
  WORD schema, length;
  archive >> schema >> length;
  archive.ExpectBytes(length, "a class name");
  std::string name(length, '\0');
  archive.ReadExactly(name.data(), length);
  const CRuntimeClass* runtimeClass = CRuntimeClass::FromName(name);
  if (!runtimeClass) throw CArchiveException("unknown class \"" + name + "\" in the archive");
  if (schema != runtimeClass->m_wSchema)
    throw CArchiveException("class \"" + name + "\" is stored with schema " + std::to_string(schema));
  if (archive.classes.size() >= kMaxClassIndex) throw CArchiveException("too many classes in the archive");
  archive.classes.push_back(runtimeClass);
  return runtimeClass;
}

const CRuntimeClass* ReadClass(CArchive& archive, WORD tag) {
  if (tag == kNewClassTag) return ReadNewClass(archive);
  const std::size_t index = tag & kMaxClassIndex;
  // Refuses tags without the index flag, index 0 and classes not yet met in this archive.
  if (!(tag & kClassIndexFlag) || index == 0 || index > archive.classes.size())
    throw CArchiveException("bad class tag in the archive");
  return archive.classes[index - 1];
}

}  // namespace

const CRuntimeClass CObject::classCObject{"CObject", 4, 0xFFFF, nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

bool CObject::IsKindOf(const CRuntimeClass* runtimeClass) const {
  return GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == base) return true;
  return false;
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view name) {
  for (const CRuntimeClass* c : Registry())
    if (name == c->m_lpszClassName) return c;
  return nullptr;
}

void AfxClassInit(const CRuntimeClass* runtimeClass) {
  // The first class registered under a name stays; later ones of that name are ignored.
  if (!CRuntimeClass::FromName(runtimeClass->m_lpszClassName)) Registry().push_back(runtimeClass);
}

void WriteObject(CArchive& archive, const CObject* object) {
  if (!object) {
    archive << kNullTag;
    return;
  }
  const CRuntimeClass* runtimeClass = object->GetRuntimeClass();
  const WORD tag = ClassTag(archive, runtimeClass);
  archive << tag;
  if (tag == kNewClassTag) {
    const std::string_view name = runtimeClass->m_lpszClassName;
    archive << static_cast<WORD>(runtimeClass->m_wSchema) << static_cast<WORD>(name.size());
    archive.Write(name.data(), name.size());
    // Listed before the object serialises itself, just as ReadNewClass lists it before the object
    // loads. Otherwise objects nested in this one would get indices that do not match on loading.
    archive.classes.push_back(runtimeClass);
  }
  // Serialize is not const in the classic interface: storing reads only.
  const_cast<CObject*>(object)->Serialize(archive);
}

CObject* ReadObject(CArchive& archive, const CRuntimeClass* expected) {
  WORD tag;
  archive >> tag;
  if (tag == kNullTag) return nullptr;
  const CRuntimeClass* runtimeClass = ReadClass(archive, tag);
  if (expected && !runtimeClass->IsDerivedFrom(expected))
    throw CArchiveException(std::string("a \"") + runtimeClass->m_lpszClassName + "\" where a \"" +
                            expected->m_lpszClassName + "\" belongs");
  // Held here so that the object is freed if its Serialize throws; on success it passes to the
  // caller.
  std::unique_ptr<CObject> object(runtimeClass->CreateObject());
  if (!object)
    throw CArchiveException(std::string("class \"") + runtimeClass->m_lpszClassName + "\" cannot be created");
  object->Serialize(archive);
  return object.release();
}

void WriteCount(CArchive& archive, DWORD count) {
  // 65535 itself takes the long form, because as a WORD it would read as the tag.
  if (count < kBigCountTag) {
    archive << static_cast<WORD>(count);
  } else {
    archive << kBigCountTag << count;
  }
}

DWORD ReadCount(CArchive& archive) {
  WORD small;
  archive >> small;
  if (small != kBigCountTag) return small;
  DWORD count;
  archive >> count;
  return count;
}
