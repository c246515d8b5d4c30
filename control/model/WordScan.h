// Word scanning: a word is a maximal run of units of one character class, where a low
// surrogate counts as a high one and an inline object is a word by itself.
#pragma once

#include <cstdint>

class TextBuffer;
class ObjectRunList;
class CharClassTable;

// What a scan reads: the text with its length, the object runs and the class table.
struct WordScanSource {
  TextBuffer* text;
  uint32_t length;
  ObjectRunList* objects;
  CharClassTable* classes;
  int multiLine;  // a CR or LF is no word
};

// The class of a unit as word scans see it (33 taken as 32).
uint8_t WordClassOf(CharClassTable& classes, uint16_t unit);

// Forward: the end (exclusive) of the run of the position's class that starts there, at
// most `count` units on. Backward: the first unit of the run that ends at the position
// (inclusive), at most `count` units back. A scan stops at objects and, with multiLine,
// does not start on a line end.
uint32_t ScanWord(const WordScanSource& src, uint32_t position, uint32_t count, int forward);
