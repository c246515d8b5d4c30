// CharClassTable: the class of a UTF-16 unit for line breaking and word movement.
// Built once with the shared data object; read-only afterwards except for a one-entry
// cache of the last range found.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>

#include "KxPlatform.h"

// Class numbers that the rest of the control acts on.
enum CharClass : uint8_t {
  CharClassNone = 0,        // private use and specials; also "no previous unit"
  CharClassLineEnd = 1,     // CR, LF
  CharClassBlank = 2,       // TAB, SPACE, IDEOGRAPHIC SPACE
  CharClassOpener = 3,      // never a break after it
  CharClassCloser = 4,      // never a break before it
  CharClassWord = 6,        // digits, ASCII letters, low line
  CharClassLatin = 7,       // the rest of Latin
  CharClassIdeograph = 12,  // CJK ideographs, radicals, compatibility forms
  CharClassComplexFirst = 17,
  CharClassComplexLast = 31,
  CharClassHighSurrogate = 32,
  CharClassLowSurrogate = 33,
  CharClassImage = 0xF0,    // layout's class for an inline image object
  CharClassObject = 0xF1,   // layout's class for an object run of kind 0x1002
  CharClassUnknown = 255
};

// An inclusive range of units. Two ranges compare equal when they overlap, so the map
// holds no overlapping ranges and a one-unit range finds the range containing it.
struct CharRange {
  uint16_t first;
  uint16_t last;
};
struct CharRangeLess {
  bool operator()(const CharRange& a, const CharRange& b) const { return a.last < b.first; }
};

class CharClassTable {
 public:
  CharClassTable();
  ~CharClassTable();
  CharClassTable(const CharClassTable&) = delete;
  CharClassTable& operator=(const CharClassTable&) = delete;

  uint8_t GetCharClass(uint16_t unit);
  uint8_t FindCharClass(uint16_t unit) const;
  uint8_t FindRangeClass(uint16_t unit);

 private:
  // Packs {first, last, class, valid} into one word, so that a reader on another thread
  // never sees the range of one entry with the class of another.
  static uint64_t PackCache(uint16_t first, uint16_t last, uint8_t cls) {
    return static_cast<uint64_t>(first) | (static_cast<uint64_t>(last) << 16) | (static_cast<uint64_t>(cls) << 32) |
           (1ull << 40);
  }

  std::map<uint32_t, uint8_t> m_chars;
  std::map<CharRange, uint8_t, CharRangeLess> m_ranges;
  std::atomic<uint64_t> m_cache{0};
};
