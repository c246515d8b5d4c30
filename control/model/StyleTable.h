// StyleTable: the shared, reference-counted table of interned StyleRecords. Style runs
// hold entry numbers ("style indexes"); every control of a host shares one table, possibly
// from several threads, so every operation but Find runs under the table's lock.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "RecursiveLock.h"
#include "StyleRecord.h"

struct StyleEntry {
  StyleRecord record;
  int32_t refCount;
};

class StyleTable {
 public:
  StyleTable();
  ~StyleTable();
  StyleTable(const StyleTable&) = delete;
  StyleTable& operator=(const StyleTable&) = delete;

  // Position of `record` in the sorted index: 1 when it is there, else 0 with the
  // insertion position. Takes no lock; callers hold the table's lock.
  int Find(const StyleRecord& record, uint32_t* position) const;
  // Entry number holding a record equal to `record`, created with count 0 when there is
  // none. Adds no reference.
  uint32_t Intern(const StyleRecord& record);
  // Intern and AddRef in one hold of the lock, so that no other release can free the
  // entry between the two. Whoever puts an index into a run should use this (or AddRef
  // an index that is already referenced).
  uint32_t InternAndAddRef(const StyleRecord& record);
  void AddRef(uint32_t index);
  // Drops one reference; the last one frees the entry. A number that is not a live entry
  // (out of range, or already freed) is ignored.
  void Release(uint32_t index);
  // Drops one reference of the live entry that holds a record equal to `record`.
  void ReleaseByValue(const StyleRecord& record);
  // Copies entry `index`'s record: 1, or 0 with `out` untouched when index is not below
  // the number of entries. A freed slot gives its stale record.
  int GetStyle(uint32_t index, StyleRecord* out);

  // Read under the lock, for checks and diagnostics.
  uint32_t GetEntryCount();
  int32_t GetRefCount(uint32_t index);  // 0 for an index outside the table
  int IsLive(uint32_t index);           // 1 when the entry is in the sorted index
  uint32_t GetLiveCount();

  std::vector<StyleEntry> m_entries;
  std::vector<uint32_t> m_sorted;  // live entry numbers, records in byte order
  std::list<uint32_t> m_free;      // freed entry numbers, oldest first
  RecursiveLock m_lock;

 private:
  int IsLiveLocked(uint32_t index, uint32_t* position) const;
  void FreeAt(uint32_t position);
};
