/*
 * Stores each distinct style record once and hands out its entry number, which stays fixed while
 * the record is live because entries are not moved or erased. Entry numbers are also kept sorted
 * by record, and lookup, liveness checks and freeing all go through that order. Freeing takes an
 * entry out of the order and queues its slot for reuse. Public operations call each other while
 * holding the lock, which works only because it is recursive.
 */
#include "StyleTable.h"

StyleTable::StyleTable() = default;

// Entries, free list, lock and sorted index go with the object; nothing is released one
// by one.
StyleTable::~StyleTable() = default;

// Bisects while testing lo, mid and hi for equality, and stops once mid meets an end, when at most
// two candidates remain. For records A, C, E and a search for D, lo moves to 1, mid becomes 1 and
// the loop ends; D is less than E, so the insertion position is 2.
int StyleTable::Find(const StyleRecord& record, uint32_t* position) const {
  const int64_t count = static_cast<int64_t>(m_sorted.size());
  uint32_t pos = 0;
  int found = 0;
  if (count > 0) {
    auto at = [&](int64_t i) -> const StyleRecord& { return m_entries[m_sorted[static_cast<size_t>(i)]].record; };
    int64_t lo = 0, hi = count - 1, mid = (count - 1) / 2;
    for (;;) {
      if (StyleKeyEqual(at(lo), record)) { found = 1; pos = static_cast<uint32_t>(lo); break; }
      if (StyleKeyEqual(at(mid), record)) { found = 1; pos = static_cast<uint32_t>(mid); break; }
      if (StyleKeyEqual(at(hi), record)) { found = 1; pos = static_cast<uint32_t>(hi); break; }
      if (mid == lo || mid == hi) break;
      if (StyleKeyGreater(record, at(mid)))
        lo = mid;
      else
        hi = mid;
      mid = lo + (hi - lo) / 2;
    }
    if (!found) {
      if (StyleKeyLess(record, at(mid)))
        pos = static_cast<uint32_t>(lo);
      else if (StyleKeyLess(record, at(hi)))
        pos = static_cast<uint32_t>(mid + 1);
      else
        pos = static_cast<uint32_t>(hi + 1);
    }
  }
  if (position) *position = pos;
  return found;
}

uint32_t StyleTable::Intern(const StyleRecord& record) {
  KxLockGuard g(m_lock);
  uint32_t pos = 0;
  if (Find(record, &pos)) return m_sorted[pos];
  uint32_t slot;
  // Reusing the longest-freed slot first keeps the entry list from growing while freed slots
  // exist.
  if (!m_free.empty()) {
    slot = m_free.front();
    m_free.pop_front();
  } else {
    slot = static_cast<uint32_t>(m_entries.size());
    m_entries.push_back(StyleEntry{});
  }
  m_entries[slot].record = record;
  m_entries[slot].refCount = 0;
  m_sorted.insert(m_sorted.begin() + pos, slot);
  return slot;
}

uint32_t StyleTable::InternAndAddRef(const StyleRecord& record) {
  KxLockGuard g(m_lock);
  uint32_t index = Intern(record);
  ++m_entries[index].refCount;
  return index;
}

void StyleTable::AddRef(uint32_t index) {
  KxLockGuard g(m_lock);
  // Only a live entry may gain a reference: a freed slot would be handed out again.
  if (!IsLiveLocked(index, nullptr)) return;
  ++m_entries[index].refCount;
}

int StyleTable::IsLiveLocked(uint32_t index, uint32_t* position) const {
  if (index >= m_entries.size()) return 0;
  uint32_t pos = 0;
  // A freed slot keeps its old record, so Find may land on another entry with an equal one; only a
  // matching entry number proves that this slot is live.
  if (!Find(m_entries[index].record, &pos) || m_sorted[pos] != index) return 0;
  if (position) *position = pos;
  return 1;
}

void StyleTable::FreeAt(uint32_t position) {
  uint32_t index = m_sorted[position];
  m_entries[index].refCount = 0;
  m_free.push_back(index);
  m_sorted.erase(m_sorted.begin() + position);
}

void StyleTable::Release(uint32_t index) {
  KxLockGuard g(m_lock);
  if (index >= m_entries.size()) return;
  // A count of 0, left by Intern alone, takes the same path as a count of 1, so a single release
  // frees either.
  if (m_entries[index].refCount > 1) {
    --m_entries[index].refCount;
    return;
  }
  // The last reference. The entry is freed only when it is the live holder of its record:
  // a second release of a freed slot must not reach another entry that now holds an
  // equal record.
  uint32_t pos = 0;
  if (!IsLiveLocked(index, &pos)) return;
  FreeAt(pos);
}

void StyleTable::ReleaseByValue(const StyleRecord& record) {
  KxLockGuard g(m_lock);
  uint32_t pos = 0;
  if (!Find(record, &pos)) return;
  StyleEntry& entry = m_entries[m_sorted[pos]];
  if (entry.refCount > 1) {
    --entry.refCount;
    return;
  }
  FreeAt(pos);
}

int StyleTable::GetStyle(uint32_t index, StyleRecord* out) {
  KxLockGuard g(m_lock);
  if (index >= m_entries.size()) return 0;
  if (out) *out = m_entries[index].record;
  return 1;
}

uint32_t StyleTable::GetEntryCount() {
  KxLockGuard g(m_lock);
  return static_cast<uint32_t>(m_entries.size());
}

int32_t StyleTable::GetRefCount(uint32_t index) {
  KxLockGuard g(m_lock);
  return index < m_entries.size() ? m_entries[index].refCount : 0;
}

int StyleTable::IsLive(uint32_t index) {
  KxLockGuard g(m_lock);
  return IsLiveLocked(index, nullptr);
}

// Counts interned entries that have no reference yet, but not freed slots, which GetEntryCount
// includes.
uint32_t StyleTable::GetLiveCount() {
  KxLockGuard g(m_lock);
  return static_cast<uint32_t>(m_sorted.size());
}
