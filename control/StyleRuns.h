// CKxEditStylePosManage: the control's style runs, indexes into the shared StyleTable.
#pragma once

#include <cstdint>
#include <vector>

#include "RecursiveLock.h"
#include "StyleTable.h"

class CKxEditStylePosManage {
 public:
  // Wires the list to the control's text length and the shared table; a list stays wired
  // to what it was first given.
  void Enable(const uint32_t* length, StyleTable* table) {
    KxLockGuard g(m_lock);
    if (m_enabled) return;
    m_length = length;
    m_table = table;
    m_enabled = 1;
  }
  int IsEnabled() const { return m_enabled; }
  StyleTable* GetStyleTable() const { return m_table; }
  void Clear() {}

 private:
  RecursiveLock m_lock;
  const uint32_t* m_length = nullptr;
  StyleTable* m_table = nullptr;
  uint8_t m_enabled = 0;
};
