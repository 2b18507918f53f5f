#include "platform/archive/object_list.h"

namespace {

// Every stored element takes at least its two-byte class tag.
constexpr std::size_t kMinStoredObject = 2;

}  // namespace

void CObList::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    WriteCount(archive, static_cast<DWORD>(items_.size()));
    for (const CObject* object : items_) WriteObject(archive, object);
    return;
  }
  const DWORD count = ReadCount(archive);
  archive.ExpectBytes(std::size_t{count} * kMinStoredObject, "the list's elements");
  for (DWORD i = 0; i < count; ++i) AddTail(ReadObject(archive, nullptr));
}
