// The styled clipboard block ("KXEDIT_STYLE_FORMAT"): a 16-byte header (the letters
// "KXCE", the item count, the total item bytes, the wide flag, three zero bytes) followed
// by StyledItems back to back, each with its face name or image path. Its writer, used by
// Copy, and its reader, used by Paste, which checks a block from any program whole before
// anything of it is used. Neither makes a window call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KxPlatform.h"
#include "StyledItem.h"

const uint32_t kStyledBlockHeaderSize = 16;
// The block's first four bytes.
const char kStyledBlockMagic[4] = {'K', 'X', 'C', 'E'};

// Collects the items of one copy, style items first and object items after them, each in
// text order as they are added, and writes them as a block.
class StyledBlockWriter {
 public:
  void Clear();
  // Appends `item`; `text` (`units` units, no NUL) is the face name of a style item or the
  // image path of an object item, or none. The item's size becomes 36 without a text and
  // 38 + 2 * units with one.
  void Add(const StyledItem& item, const KxChar* text, uint32_t units);
  uint32_t GetCount() const { return static_cast<uint32_t>(m_items.size()); }
  const StyledItem& GetItem(uint32_t i) const { return m_items[i]; }
  // Bytes of the whole block (16 + the sum of the item sizes); 0 without items or when the
  // total does not fit the header's 32-bit field.
  size_t GetBlockSize() const;
  // Writes the block into `out` of `size` bytes (at least GetBlockSize()): the bytes
  // written, or 0 when there is no block or it does not fit.
  size_t Write(uint8_t* out, size_t size) const;

 private:
  std::vector<StyledItem> m_items;
  std::vector<uint32_t> m_textStart;  // into m_texts, one per item
  std::vector<uint32_t> m_textUnits;
  std::vector<KxChar> m_texts;
  uint64_t m_totalItemBytes = 0;
};

// One item of a block that Paste applies, with its place in units of the pasted text.
struct StyledPasteItem {
  uint32_t kind;    // StyledItemStyle, or StyledItemObject for an inline image with a path
  uint32_t start;
  uint32_t length;
  StyleRecord style;  // style items: canonical (defined flags, clamped size, unset fields zero);
                      // with StyleFont and a face name the font index is still 0
  uint32_t nameStart;  // face name or image path in StyledPasteBlock::m_names, NUL-terminated;
  uint32_t nameUnits;  // 0 units and no name for a style item with StyleFont but no face name
  int HasName() const { return nameStart != UINT32_MAX; }
};

// What a valid block gives Paste: the text to insert and the items to apply to it.
struct StyledPasteBlock {
  const KxChar* m_text = nullptr;  // m_length units: the clipboard's Unicode text or m_converted
  uint32_t m_length = 0;
  std::vector<KxChar> m_converted;  // the ANSI text converted, for a block that counts bytes
  std::vector<StyledPasteItem> m_items;
  std::vector<KxChar> m_names;
  std::vector<KxChar> m_scratch;  // conversions of byte counts
  const KxChar* GetName(const StyledPasteItem& item) const {
    return item.HasName() ? m_names.data() + item.nameStart : nullptr;
  }
  void Clear();
};

// Reads a block of `size` bytes against the texts that came with it (`wide`, `wideUnits`
// units, and `ansi`, `ansiBytes` bytes, each up to its first NUL; either may be absent).
// 1 when the block is valid and `out` holds its text and items; 0 when it is not, and the
// block must then be treated as absent. A valid block has the whole header with the magic
// and at least one item, every item inside the block, at least 36 bytes long and with its
// face name or image path NUL-terminated inside it, and every stretch of a style or object
// item inside the text it counts in (the Unicode text for wide flag 1, otherwise the ANSI
// text, whose byte counts are converted to units); an item that becomes an inline image
// covers exactly one U+0020. Items of other kinds, and object items that are not images
// with a path, are checked for their size and passed over. All arithmetic is 64-bit.
int DecodeStyledBlock(const uint8_t* block, size_t size, const KxChar* wide, size_t wideUnits, const char* ansi,
                      size_t ansiBytes, StyledPasteBlock* out);

// Units of the first b bytes of an ANSI text, as the code page converts them. A single-byte
// code page (`maxCharBytes` 1, KxAnsiMaxCharBytes()) gives one unit per byte. Otherwise one
// pass over the text, character by character (KxAnsiCharAt), marks every character that is
// not one byte of one unit with the units before it; a prefix is then found among the
// marks by bisection, so that the offsets of a whole block cost one pass over its text.
class AnsiPrefixUnits {
 public:
  AnsiPrefixUnits(const char* text, size_t bytes, std::vector<KxChar>& scratch, uint32_t maxCharBytes);
  uint64_t Units(uint64_t b);

 private:
  struct Mark {
    uint64_t start;        // the character's first byte
    uint64_t unitsBefore;  // units of the text before it
  };
  void Build();

  const char* m_text;
  uint64_t m_bytes;
  std::vector<KxChar>& m_scratch;
  int m_single;
  int m_built = 0;
  std::vector<Mark> m_marks;
};

// Lengths of clipboard texts: the units (bytes) before the first NUL within `bytes` bytes
// of memory, never beyond them.
size_t ClipboardWideLength(const void* data, size_t bytes);
size_t ClipboardAnsiLength(const void* data, size_t bytes);
