/*
 * Converts text between UTF-16 and byte code pages, folds and compares units, and steps through
 * ANSI bytes by character, once over Win32 and once in portable code fixed to Windows-1252. The
 * converters append to the caller's vector and return the count added, so 0 means the vector is
 * unchanged. On Windows, KxCodePageToWide relies on that to retry a failed conversion as ANSI.
 * Both halves must keep the same contracts, because callers compile against one header.
 */
#include "KxPlatform.h"

#ifdef _WIN32
#include <wchar.h>
#include <wctype.h>
#else
#include <atomic>
#endif

#ifdef _WIN32

uint32_t KxCurrentThreadId() { return GetCurrentThreadId(); }

namespace {

// Works in two calls: the first, with no buffer, returns the size needed, and the second fills the
// space added at the end of `out`. The length is explicit, so no terminator is appended.
size_t MultiByteToWide(UINT codePage, const char* src, size_t len, std::vector<KxChar>& out) {
  // Win32 takes the length as an int and reads -1 as NUL-terminated, so longer input is refused
  // before the cast.
  if (len == 0 || len > 0x7FFFFFFF) return 0;
  int n = MultiByteToWideChar(codePage, 0, src, static_cast<int>(len), nullptr, 0);
  if (n <= 0) return 0;
  size_t base = out.size();
  out.resize(base + static_cast<size_t>(n));
  MultiByteToWideChar(codePage, 0, src, static_cast<int>(len), out.data() + base, n);
  return static_cast<size_t>(n);
}

}  // namespace

size_t KxAnsiToWide(const char* src, size_t len, std::vector<KxChar>& out) {
  return MultiByteToWide(CP_ACP, src, len, out);
}

int KxHasCodePage(uint32_t codePage) {
  // Below 37 lie the pseudo code pages (the OEM, Macintosh and thread code pages, symbol);
  // UTF-16 and UTF-32 are not byte code pages; UTF-7 and the ISO-2022 and ISCII families
  // keep state across bytes or refuse the flags-free conversion.
  if (codePage < 37 || codePage > 0xFFFF) return 0;
  if (codePage == 1200 || codePage == 1201 || codePage == 12000 || codePage == 12001 || codePage == 65000)
    return 0;
  if ((codePage >= 50220 && codePage <= 50229) || (codePage >= 57002 && codePage <= 57011)) return 0;
  CPINFO info;
  return IsValidCodePage(codePage) && GetCPInfo(codePage, &info) ? 1 : 0;
}

size_t KxCodePageToWide(uint32_t codePage, const char* src, size_t len, std::vector<KxChar>& out) {
  // Code page 0 is CP_ACP itself and goes straight to the ANSI call below.
  if (codePage != 0 && len > 0) {
    const size_t n = MultiByteToWide(codePage, src, len, out);
    if (n > 0) return n;
  }
  return KxAnsiToWide(src, len, out);
}

size_t KxWideToAnsi(const KxChar* src, size_t len, std::vector<char>& out) {
  if (len == 0 || len > 0x7FFFFFFF) return 0;
  int n = WideCharToMultiByte(CP_ACP, 0, src, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return 0;
  size_t base = out.size();
  out.resize(base + static_cast<size_t>(n));
  WideCharToMultiByte(CP_ACP, 0, src, static_cast<int>(len), out.data() + base, n, nullptr, nullptr);
  return static_cast<size_t>(n);
}

int KxStrICmp(const KxChar* a, const KxChar* b) { return _wcsicmp(a, b); }

// _wcsicmp compares the units that towlower gives, in the same locale.
KxChar KxFoldCase(KxChar c) { return static_cast<KxChar>(towlower(static_cast<wint_t>(c))); }

uint32_t KxAnsiCodePage() { return GetACP(); }

uint32_t KxAnsiMaxCharBytes() {
  CPINFO info;
  return GetCPInfo(CP_ACP, &info) ? info.MaxCharSize : 2;
}

namespace {

// What the ANSI code page is, asked once: its widest character and its lead bytes.
struct AnsiCodePageInfo {
  // Must stay declared before `lead`: members initialise in this order, and the constructor body
  // tests it. For widths other than 2 the table stays zero and KxAnsiCharAt does not consult it.
  uint32_t maxBytes;
  uint8_t lead[256];
  AnsiCodePageInfo() : maxBytes(KxAnsiMaxCharBytes()), lead() {
    if (maxBytes == 2)
      for (int b = 0; b < 256; ++b) lead[b] = IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(b)) ? 1 : 0;
  }
};

// Returns 0 when the conversion fails; with MB_ERR_INVALID_CHARS that is how KxAnsiCharAt
// recognises an incomplete or invalid sequence.
uint32_t ConvertedUnits(const char* p, uint32_t bytes, DWORD flags) {
  WCHAR out[8];
  const int n = MultiByteToWideChar(CP_ACP, flags, p, static_cast<int>(bytes), out, 8);
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

}  // namespace

uint32_t KxAnsiCharAt(const char* p, size_t left, uint32_t* units) {
  // Built on the first call and kept for the life of the process.
  static const AnsiCodePageInfo info;
  const unsigned char b = static_cast<unsigned char>(*p);
  *units = 1;
  if (info.maxBytes <= 1 || b < 0x80) return 1;
  if (info.maxBytes == 2) {
    if (!info.lead[b]) return 1;
    if (left >= 2) return 2;
    *units = ConvertedUnits(p, 1, 0);  // a lead byte that ends the text
    return 1;
  }
  // Wider code pages (UTF-8, GB18030): the shortest run of bytes that is one valid
  // character, else the byte alone.
  const uint32_t most = static_cast<uint32_t>(left < info.maxBytes ? left : info.maxBytes);
  // In UTF-8, E2 82 AC fails at one and two bytes and converts at three, giving 3 bytes and 1
  // unit. If only E2 82 is left, no length converts and E2 is taken alone.
  for (uint32_t n = 1; n <= most; ++n) {
    const uint32_t u = ConvertedUnits(p, n, MB_ERR_INVALID_CHARS);
    if (u) {
      *units = u;
      return n;
    }
  }
  *units = ConvertedUnits(p, 1, 0);
  return 1;
}

#else

uint32_t KxCurrentThreadId() {
  static std::atomic<uint32_t> next{1};
  // Each thread draws its number on its first call and keeps it.
  thread_local uint32_t id = next.fetch_add(1);
  return id;
}

namespace {
// Windows-1252 for 0x80..0x9F; the rest of the code page equals Latin-1.
const char16_t k1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

size_t KxAnsiToWide(const char* src, size_t len, std::vector<KxChar>& out) {
  for (size_t i = 0; i < len; ++i) {
    // Plain char may be signed; without the cast, bytes from 0x80 up would miss the table range.
    unsigned char c = static_cast<unsigned char>(src[i]);
    out.push_back(c >= 0x80 && c < 0xA0 ? k1252[c - 0x80] : static_cast<char16_t>(c));
  }
  return len;
}

int KxHasCodePage(uint32_t codePage) { return codePage == 1252; }

size_t KxCodePageToWide(uint32_t, const char* src, size_t len, std::vector<KxChar>& out) {
  return KxAnsiToWide(src, len, out);
}

size_t KxWideToAnsi(const KxChar* src, size_t len, std::vector<char>& out) {
  size_t base = out.size();
  for (size_t i = 0; i < len; ++i) {
    char16_t u = src[i];
    // The high surrogate before it has already produced a '?', so a pair gives one byte, not two,
    // and the result can be shorter than `len`.
    if (u >= 0xDC00 && u < 0xE000 && i > 0 && src[i - 1] >= 0xD800 && src[i - 1] < 0xDC00) continue;
    unsigned char c = '?';
    if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
      c = static_cast<unsigned char>(u);
    } else {
      for (int k = 0; k < 32; ++k)
        if (k1252[k] == u) { c = static_cast<unsigned char>(0x80 + k); break; }
    }
    out.push_back(static_cast<char>(c));
  }
  return out.size() - base;
}

KxChar KxFoldCase(KxChar c) {
  // 0xD7 is the multiplication sign, and 32 above it is the division sign, not a lower-case form.
  // 0xC9 folds to 0xE9.
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 32);
  return c;
}

int KxStrICmp(const KxChar* a, const KxChar* b) {
  for (;; ++a, ++b) {
    char16_t x = KxFoldCase(*a), y = KxFoldCase(*b);
    // A shorter string meets its 0 first and sorts lower: "ab" against "ABC" gives 0 - 99. Equal
    // strings leave here with 0.
    if (x != y || x == 0) return static_cast<int>(x) - static_cast<int>(y);
  }
}

uint32_t KxAnsiCodePage() { return 1252; }

uint32_t KxAnsiMaxCharBytes() { return 1; }

uint32_t KxAnsiCharAt(const char*, size_t, uint32_t* units) {
  *units = 1;
  return 1;
}

#endif

// The bound is tested before the unit is read, so an array of `max` units needs no terminator.
// Null counts as empty.
size_t KxStrLen(const KxChar* s, size_t max) {
  size_t n = 0;
  if (!s) return 0;
  while (n < max && s[n]) ++n;
  return n;
}
