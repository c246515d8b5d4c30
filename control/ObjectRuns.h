// ObjectRunList (inline objects) and LinkRunList (links).
#pragma once

#include <cstdint>
#include <vector>

#include "RecursiveLock.h"

class ObjectRunList {
 public:
  // The first call wins: later ones return early and keep the first length pointer.
  void Enable(const uint32_t* length) {
    KxLockGuard g(m_lock);
    if (m_enabled) return;
    m_length = length;
    m_enabled = 1;
  }
  int IsEnabled() const { return m_enabled; }
  void Clear() {}

 private:
  RecursiveLock m_lock;
  const uint32_t* m_length = nullptr;
  uint8_t m_enabled = 0;
};

class LinkRunList {
 public:
  // Unlike ObjectRunList, each call replaces the pointer, so attaching again makes the list follow
  // the new length. The pointer is kept, not the value, so it must outlive its use here.
  void Enable(const uint32_t* length) {
    KxLockGuard g(m_lock);
    m_length = length;
    m_enabled = 1;
  }
  int IsEnabled() const { return m_enabled; }
  void Clear() {}

 private:
  RecursiveLock m_lock;
  const uint32_t* m_length = nullptr;
  uint8_t m_enabled = 0;
};
