// CString: a reference-counted wide string, copied on write.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>

class CString {
 public:
  CString() : m_data(EmptyData()) {}
  CString(const wchar_t* s) : m_data(EmptyData()) { Assign(s, s ? static_cast<int>(wcslen(s)) : 0); }
  CString(const wchar_t* s, int n) : m_data(EmptyData()) { Assign(s, n); }
  CString(const CString& o) : m_data(o.m_data) { AddRef(m_data); }
  CString& operator=(const CString& o) {
    // Strings that already share a block, self-assignment included, need no change of the count.
    if (m_data != o.m_data) {
      AddRef(o.m_data);
      Release(m_data);
      m_data = o.m_data;
    }
    return *this;
  }
  CString& operator=(const wchar_t* s) {
    Assign(s, s ? static_cast<int>(wcslen(s)) : 0);
    return *this;
  }
  ~CString() { Release(m_data); }

  int GetLength() const { return m_data->length; }
  bool IsEmpty() const { return m_data->length == 0; }
  operator const wchar_t*() const { return m_data->chars; }
  const wchar_t* GetString() const { return m_data->chars; }
  wchar_t operator[](int i) const { return m_data->chars[i]; }

  void Empty() {
    Release(m_data);
    m_data = EmptyData();
  }

  // A writable buffer of at least `minLength` units (and the terminator); the string is
  // unshared first. ReleaseBuffer sets the length (-1: up to the first NUL).
  wchar_t* GetBuffer(int minLength = 0) {
    if (minLength < m_data->length) minLength = m_data->length;
    Reserve(minLength, true);
    return m_data->chars;
  }
  wchar_t* GetBufferSetLength(int length) {
    wchar_t* p = GetBuffer(length);
    m_data->length = length;
    p[length] = 0;
    return p;
  }
  // GetBufferSetLength, or null with the string as it was when the memory for `length`
  // units cannot be had (GetBufferSetLength ends the process then).
  wchar_t* TryGetBufferSetLength(int length) {
    if (length < 0 || !TryReserve(length < m_data->length ? m_data->length : length, true)) return nullptr;
    m_data->length = length;
    m_data->chars[length] = 0;
    return m_data->chars;
  }
  void ReleaseBuffer(int newLength = -1) {
    if (m_data == EmptyData()) return;
    if (newLength < 0) newLength = static_cast<int>(wcsnlen(m_data->chars, static_cast<size_t>(m_data->capacity)));
    if (newLength > m_data->capacity) newLength = m_data->capacity;
    m_data->length = newLength;
    m_data->chars[newLength] = 0;
  }

  CString& Append(const wchar_t* s, int n) {
    if (!s || n <= 0) return *this;
    int old = m_data->length;
    Reserve(old + n, true);
    std::memmove(m_data->chars + old, s, static_cast<size_t>(n) * sizeof(wchar_t));
    m_data->length = old + n;
    m_data->chars[m_data->length] = 0;
    return *this;
  }
  CString& operator+=(const wchar_t* s) { return Append(s, s ? static_cast<int>(wcslen(s)) : 0); }
  CString& operator+=(const CString& s) {
    // The second reference makes Reserve see a shared block and copy it, so the source characters
    // stay readable until `keep` goes.
    CString keep(s);  // s may be this string
    return Append(keep.GetString(), keep.GetLength());
  }
  CString& operator+=(wchar_t c) { return Append(&c, 1); }

  // Compares up to the first NUL; a null pointer counts as an empty string.
  bool operator==(const wchar_t* s) const { return wcscmp(m_data->chars, s ? s : L"") == 0; }
  bool operator!=(const wchar_t* s) const { return !(*this == s); }

  // Shared readers of one buffer (for tests of the sharing).
  bool SharesBufferWith(const CString& o) const { return m_data == o.m_data; }

 private:
  struct Data {
    LONG refs;  // -1: the shared empty string, never freed
    int length;
    int capacity;
    // This one unit is the terminator's place: Allocate adds `capacity` units to it, so capacity
    // 10 gives room for 11.
    wchar_t chars[1];
  };
  Data* m_data;

  static Data* EmptyData() {
    static Data empty = {-1, 0, 0, {0}};
    return &empty;
  }
  static void AddRef(Data* d) {
    if (d != EmptyData()) InterlockedIncrement(&d->refs);
  }
  static void Release(Data* d) {
    if (d == EmptyData()) return;
    if (InterlockedDecrement(&d->refs) == 0) std::free(static_cast<void*>(d));
  }
  // A buffer of `capacity` units and the terminator; null when its size does not fit a
  // size_t or the memory cannot be had.
  static Data* TryAllocate(int capacity) {
    const size_t most = (SIZE_MAX - sizeof(Data)) / sizeof(wchar_t);
    if (capacity < 0 || static_cast<size_t>(capacity) > most) return nullptr;
    Data* d = static_cast<Data*>(std::malloc(sizeof(Data) + static_cast<size_t>(capacity) * sizeof(wchar_t)));
    if (!d) return nullptr;
    d->refs = 1;
    d->length = 0;
    d->capacity = capacity;
    d->chars[0] = 0;
    return d;
  }
  static Data* Allocate(int capacity) {
    Data* d = TryAllocate(capacity);
    if (!d) std::abort();
    return d;
  }
  // Makes the buffer unshared and able to hold `length` units; false, the string as it
  // was, when the memory cannot be had.
  bool TryReserve(int length, bool keep) {
    if (length < 0) length = 0;
    if (m_data->refs == 1 && m_data->capacity >= length) return true;
    int cap = length;
    // Growing by doubling, as far as an int goes.
    if (m_data->refs == 1 && cap < 2LL * m_data->capacity)
      cap = 2LL * m_data->capacity > 0x7FFFFFFE ? 0x7FFFFFFE : m_data->capacity * 2;
    Data* d = TryAllocate(cap);
    if (!d && cap > length) d = TryAllocate(cap = length);
    if (!d) return false;
    if (keep) {
      d->length = m_data->length < cap ? m_data->length : cap;
      std::memcpy(d->chars, m_data->chars, static_cast<size_t>(d->length) * sizeof(wchar_t));
      d->chars[d->length] = 0;
    }
    Release(m_data);
    m_data = d;
    return true;
  }
  void Reserve(int length, bool keep) {
    if (!TryReserve(length, keep)) std::abort();
  }
  void Assign(const wchar_t* s, int n) {
    if (!s || n <= 0) {
      Empty();
      return;
    }
    Data* d = Allocate(n);
    std::memcpy(d->chars, s, static_cast<size_t>(n) * sizeof(wchar_t));
    d->length = n;
    d->chars[n] = 0;
    Release(m_data);
    m_data = d;
  }
};
