// The one header through which the document model, the interchange codecs and the image
// decoders reach the platform: basic types, the thread id, and code-page conversion.
// On Windows it maps onto Win32; elsewhere (native sanitizer and fuzz builds) it has
// small portable stand-ins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

// One UTF-16 code unit. wchar_t is 16 bits on Windows, so the document's arrays can be
// handed to Win32 as they are.
#ifdef _WIN32
typedef wchar_t KxChar;
#else
typedef char16_t KxChar;
#endif
// A string literal of KxChar units.
#ifdef _WIN32
#define KX_TEXT(s) L##s
#else
#define KX_TEXT(s) u##s
#endif
static_assert(sizeof(KxChar) == 2, "KxChar must be one UTF-16 code unit");

// A colour as 0x00BBGGRR, the layout of COLORREF.
typedef uint32_t KxColor;

inline KxColor KxRgb(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<KxColor>(r) | (static_cast<KxColor>(g) << 8) | (static_cast<KxColor>(b) << 16);
}
inline uint8_t KxRed(KxColor c) { return static_cast<uint8_t>(c & 0xFF); }
inline uint8_t KxGreen(KxColor c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
inline uint8_t KxBlue(KxColor c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }

// Id of the calling thread; never 0.
uint32_t KxCurrentThreadId();

// Conversion between UTF-16 and the ANSI code page (Windows-1252 outside Windows).
// Both append to `out` and return the number of units or bytes appended.
size_t KxAnsiToWide(const char* src, size_t len, std::vector<KxChar>& out);
size_t KxWideToAnsi(const KxChar* src, size_t len, std::vector<char>& out);
// 1 when bytes of that code page can be converted here (a code page the system has that
// converts without state or flags; outside Windows only 1252), else 0.
int KxHasCodePage(uint32_t codePage);
// As KxAnsiToWide, from the bytes of `codePage`, one that KxHasCodePage accepts (0 or a
// conversion that fails: the ANSI code page).
size_t KxCodePageToWide(uint32_t codePage, const char* src, size_t len, std::vector<KxChar>& out);

// Length of a NUL-terminated UTF-16 string, looking at most `max` units.
size_t KxStrLen(const KxChar* s, size_t max = SIZE_MAX);

// Case-insensitive comparison of NUL-terminated UTF-16 strings (as _wcsicmp).
int KxStrICmp(const KxChar* a, const KxChar* b);
// One unit as KxStrICmp folds it before comparing: two strings compare equal exactly when
// their units fold alike.
KxChar KxFoldCase(KxChar c);

// The ANSI code page's number (GetACP); 1252 outside Windows.
uint32_t KxAnsiCodePage();
// The most bytes one character of the ANSI code page takes: 1 for a single-byte code page
// (every byte is one unit), 2 for a double-byte one. 1 outside Windows.
uint32_t KxAnsiMaxCharBytes();
// The bytes (1 or more, at most `left`, which is at least 1) of the ANSI character that
// starts at `p`, and in `units` the UTF-16 units that KxAnsiToWide makes of it inside a
// text. In a double-byte code page a lead byte takes the byte after it, whatever that is,
// as the converter does. One byte, one unit outside Windows.
uint32_t KxAnsiCharAt(const char* p, size_t left, uint32_t* units);
