// RtfReader: turns RTF bytes (text in the ANSI code page) into a flat list of runs, each a
// stretch of UTF-16 text with the character format in force or a reference to an image,
// and the colour, font and image tables that the runs refer to. It reads the small part of
// RTF that the control's writer produces and simple documents use: groups, control words,
// control symbols, hex and Unicode escapes, the colour and font tables, character
// formatting, paragraph marks and tabs, the control words that stand for a character
// (line breaks, cells, quotes, dashes, bullets, no-break space and hyphen), the document's
// code page, and the control's own image table. Text inside the font table is never text
// of the document, whatever shape the table has.
//
// The input is anyone's (a file, the clipboard): no byte past the given length is read,
// control words and parameters of any length are consumed whole, group nesting is bounded
// and nothing recurses per group, and no index from the input reaches a table unchecked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "KxPlatform.h"
#include "RecursiveLock.h"
#include "StyleRecord.h"

// Result of ParseRtf. Callers only tell 0 from the rest.
enum RtfParseError : int32_t {
  RtfOk = 0,
  RtfNoInputOrSkipDest = 1,   // no byte string, or a refused destination outside a skipped group
  RtfTooDeep = 2,             // groups nested deeper than RtfReader::kMaxDepth
  RtfBadHex = 4,              // a byte in the hex state that is not a hex digit
  RtfTruncated = 7            // the data ends right after a backslash or the "-" of a control word
};

enum RtfKeywordKind : int32_t {
  RtfKwChar = 0,             // the byte whose value is the row's index joins the text
  RtfKwSkipDest = 1,         // the parse fails, unless the group is already skipped
  RtfKwProperty = 2,         // a formatting value (RtfPropertyTable)
  RtfKwSpecial = 3,          // 1: a hex byte follows; 2: the star flag
  RtfKwPar = 4,              // CR LF
  RtfKwColorTableStart = 5,
  RtfKwFontTableStart = 6,
  RtfKwFontNumber = 7,       // a font entry's number in the font table, else the run's font
  RtfKwImageTableStart = 8,
  RtfKwImageRef = 9,         // an image entry's number in the image table, else an image run
  RtfKwIgnore = 10,
  RtfKwUnicode = 11,         // \uN: the UTF-16 unit N, then the fallback characters are skipped
  RtfKwUnicodeSkip = 12,     // \ucN: the number of fallback characters after each \u
  RtfKwUnit = 13,            // the UTF-16 unit whose value is the row's index joins the text
  RtfKwCodePage = 14         // \ansicpgN: the code page of the document's 8-bit text
};

struct RtfKeyword {
  const char* word;
  int32_t defaultValue;
  uint8_t useDefault;
  RtfKeywordKind kind;
  int32_t index;
};

// Zero in every field means no formatting.
struct RtfCharFormat {
  uint8_t bold;
  uint8_t italic;
  uint8_t underline;
  uint8_t strike;
  int32_t colorIndex;      // \cf
  int32_t highlightIndex;  // \highlight
  int32_t fontNumber;      // \f
  int32_t halfPoints;      // \fs
};

// A text run (image index 0) or an image run (the \kximg index, all-zero format, no text).
// The text is textLength units at textOffset of the reader's text store.
struct RtfRun {
  RtfCharFormat format;
  int32_t imageIndex;
  uint32_t textOffset;
  uint32_t textLength;
};

struct RtfColor {
  uint8_t red, green, blue;
};

// A font or image table entry; the name or path is the text at nameOffset, nameLength
// units long, in the reader's text store.
struct RtfTableEntry {
  int32_t number;
  uint32_t nameOffset;
  uint32_t nameLength;
};

struct RtfGroupState {
  RtfCharFormat format;
  uint8_t inputState;
  uint8_t skip;
  int32_t unicodeSkip;  // \uc in force
};

class RtfReader {
 public:
  // Deepest group nesting accepted; one more "{" refuses the input.
  static constexpr uint32_t kMaxDepth = 1000;
  // Letters kept of a control word (the rest is consumed; no keyword is that long).
  static constexpr uint32_t kMaxWordLetters = 31;

  RtfReader();
  ~RtfReader();
  RtfReader(const RtfReader&) = delete;
  RtfReader& operator=(const RtfReader&) = delete;

  // Parses `length` bytes after discarding what an earlier parse left. No bytes: 1.
  int32_t ParseRtf(const char* bytes, size_t length);
  void Reset();

  // The run at `i`, or null when i is not below the run count.
  const RtfRun* GetRun(uint32_t i) const;
  // The run's text (NUL-free, textLength units), or null for an image run.
  const KxChar* GetRunText(const RtfRun& run) const;
  // 1 and colour-table entry `i` as a COLORREF, or 0 when i is negative or not below the count.
  int GetColor(int32_t i, KxColor* out) const;
  // 1 and the face of the first font entry with that number (its units appended to `out`
  // without a NUL), or 0.
  int FindFontName(int32_t number, std::vector<KxChar>& out) const;
  // 1 and the path of the first image entry with that index, or 0.
  int FindImagePath(int32_t index, std::vector<KxChar>& out) const;

  uint32_t GetRunCount() const { return static_cast<uint32_t>(m_runs.size()); }
  // Units of text in all text runs since the last Reset.
  uint32_t GetFlushedCount() const { return m_flushedCount; }
  uint32_t GetColorCount() const { return static_cast<uint32_t>(m_colors.size()); }
  uint32_t GetFontCount() const { return static_cast<uint32_t>(m_fonts.size()); }
  uint32_t GetImageCount() const { return static_cast<uint32_t>(m_images.size()); }
  uint32_t GetDepth() const { return m_depth; }

  static const RtfKeyword* GetKeywordTable(uint32_t* count);

  std::vector<RtfColor> m_colors;
  std::vector<RtfTableEntry> m_fonts;
  std::vector<RtfRun> m_runs;
  std::vector<RtfTableEntry> m_images;
  std::vector<RtfGroupState> m_groups;  // the most recently opened group last
  std::vector<char> m_pendingBytes;     // text bytes not yet converted to UTF-16
  std::vector<KxChar> m_pending;        // text since the last run was made
  std::vector<KxChar> m_store;          // texts of the runs and the table entries
  uint32_t m_flushedCount = 0;
  uint32_t m_depth = 0;
  uint8_t m_inputState = 0;  // 0 normal, 1 hex
  uint8_t m_skip = 0;
  uint8_t m_star = 0;
  RtfCharFormat m_format = {};
  uint8_t m_inColorTable = 0;
  uint8_t m_inFontTable = 0;
  uint8_t m_inImageTable = 0;
  uint32_t m_fontTableDepth = 0;
  uint8_t m_fontTableOwnGroup = 0;  // \fonttbl was the first word of its group
  uint8_t m_groupFresh = 0;         // nothing but "\*" read since the last "{"
  int32_t m_fontNumber = -1;
  uint32_t m_imageTableDepth = 0;
  int32_t m_imageIndex = 0;
  RecursiveLock m_lock;
  RtfColor m_colorDef = {0, 0, 0};
  int32_t m_unicodeSkip = 1;     // \uc in force
  int32_t m_skipRemaining = 0;   // fallback characters still to skip after a \u
  uint8_t m_dropHexByte = 0;     // the hex byte being read is a fallback character
  uint32_t m_codePage = 0;       // of the 8-bit text (\ansicpg the system has); 0 the ANSI one

 private:
  int32_t ReadControlWord(const char* data, size_t length, size_t* pos);
  int32_t TranslateKeyword(const char* word, int32_t param, int hasParam);
  int32_t ApplySpecialKeyword(int32_t index);
  int32_t ApplyProperty(int32_t index, int32_t value);
  int32_t AddTextByte(uint8_t byte);
  void AddTextUnit(KxChar unit);
  int32_t PushGroup();
  int32_t PopGroup();
  int PendingEmpty() const { return m_pendingBytes.empty() && m_pending.empty(); }
  void ConvertPending();
  void ClearPending();
  // Leaves the font table; what it left over goes with it.
  void EndFontTable();
  // The pending text, cut at its first NUL, moved to the end of the store; its length.
  uint32_t StorePending(uint32_t* offset);
  void FlushRun();
  void AddTableEntry(std::vector<RtfTableEntry>& table, std::unordered_map<int32_t, uint32_t>& first,
                     int32_t number);
  int CopyEntry(const std::vector<RtfTableEntry>& table, const std::unordered_map<int32_t, uint32_t>& first,
                int32_t number, std::vector<KxChar>& out) const;

  std::unordered_map<int32_t, uint32_t> m_fontFirst;   // font number -> first entry
  std::unordered_map<int32_t, uint32_t> m_imageFirst;  // image index -> first entry
};

// The style that a run's format gives, as the import applies it: the size (half points,
// halved and kept within 9..36 points; a negative size counts as too large), the four
// attribute bits, and the text and background colours that the colour table holds and
// that differ from the defaults. The font is left to the caller: 1 with the run's face
// name appended to `face` when the font table names one (an empty name is none), else 0.
int RtfFormatToStyle(const RtfReader& reader, const RtfCharFormat& format, KxColor defaultText, KxColor defaultBack,
                     StyleRecord* style, std::vector<KxChar>* face);

// The most new faces one import (or paste of a styled block) adds to the shared face
// table; faces after them that the table does not hold keep the default face, so that a
// document with very many faces cannot make the table grow without end.
const uint32_t kMaxImportedFaces = 1000;

// What one import has resolved: font numbers to FontNameTable indexes (-1 for none),
// image indexes to image ids (-1 when not registered), the new faces it has added, the
// image files it has asked the image table to open and the images it has placed.
struct RtfImportCache {
  std::unordered_map<int32_t, int32_t> fontIndexes;
  std::unordered_map<int32_t, int32_t> imageIds;
  uint32_t faces = 0;
  uint32_t imageLookups = 0;
  uint32_t images = 0;
};
