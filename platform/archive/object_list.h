// CObList: a list of object pointers in order. It does not own what it
// points to. Stored as an element count and then each object with its class
// (object_stream.h).
#pragma once

#include <cstddef>
#include <list>

#include "platform/archive/object_stream.h"

class CObList {
 public:
  using const_iterator = std::list<CObject*>::const_iterator;

  void AddTail(CObject* object) { items_.push_back(object); }
  void RemoveAll() { items_.clear(); }
  std::size_t GetCount() const { return items_.size(); }
  bool IsEmpty() const { return items_.empty(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  void Swap(CObList& other) { items_.swap(other.items_); }

  // Loading appends the stored objects; the caller owns them, also those
  // appended before a load fails.
  void Serialize(CArchive& archive);

 private:
  std::list<CObject*> items_;
};
