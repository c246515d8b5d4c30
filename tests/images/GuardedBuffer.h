// A read-only copy of some bytes placed so that the byte after the last one is the first
// byte of an inaccessible page: a decoder that reads one byte too far faults at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "KxPlatform.h"  // windows.h on Windows

#ifndef _WIN32
#include <sys/mman.h>
#include <unistd.h>
#endif

class GuardedBuffer {
 public:
  GuardedBuffer(const void* bytes, size_t size) : m_size(size) {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
#else
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
    const size_t dataBytes = (size + page - 1) / page * page;
    m_total = dataBytes + page;
#ifdef _WIN32
    m_base = static_cast<uint8_t*>(VirtualAlloc(nullptr, m_total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!m_base) return;
#else
    void* p = mmap(nullptr, m_total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return;
    m_base = static_cast<uint8_t*>(p);
#endif
    m_data = m_base + dataBytes - size;
    if (size) std::memcpy(m_data, bytes, size);
#ifdef _WIN32
    DWORD old;
    m_ok = (dataBytes == 0 || VirtualProtect(m_base, dataBytes, PAGE_READONLY, &old)) &&
           VirtualProtect(m_base + dataBytes, page, PAGE_NOACCESS, &old);
#else
    m_ok = (dataBytes == 0 || mprotect(m_base, dataBytes, PROT_READ) == 0) &&
           mprotect(m_base + dataBytes, page, PROT_NONE) == 0;
#endif
  }
  ~GuardedBuffer() {
    if (!m_base) return;
#ifdef _WIN32
    VirtualFree(m_base, 0, MEM_RELEASE);
#else
    munmap(m_base, m_total);
#endif
  }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  bool ok() const { return m_ok; }
  const uint8_t* data() const { return m_data; }
  size_t size() const { return m_size; }

 private:
  uint8_t* m_base = nullptr;
  uint8_t* m_data = nullptr;
  size_t m_size = 0;
  size_t m_total = 0;
  bool m_ok = false;
};
