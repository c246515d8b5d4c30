// UndoHistory: the steps of undo and redo.
#pragma once

#include <cstdint>
#include <vector>

#include "RecursiveLock.h"

class UndoHistory {
 public:
  void SetCapacity(uint32_t steps) {
    KxLockGuard g(m_lock);
    m_capacity = steps;
  }
  uint32_t GetCapacity() const { return m_capacity; }
  void Clear() {}

 private:
  RecursiveLock m_lock;
  uint32_t m_capacity = 0;
};
