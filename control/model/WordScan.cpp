/*
 * Clips the position and count to the text, then asks the object runs, which either answer at once
 * or shorten the count to the gap between objects. What remains is a walk comparing unit classes,
 * reading through a cached text block.
 */
#include "WordScan.h"

#include <algorithm>

#include "CharClassTable.h"
#include "ObjectRuns.h"
#include "TextBuffer.h"

uint8_t WordClassOf(CharClassTable& classes, uint16_t unit) {
  const uint8_t c = classes.GetCharClass(unit);
  return c == CharClassLowSurrogate ? static_cast<uint8_t>(CharClassHighSurrogate) : c;
}

namespace {

// Units of the text one by one, staying on the current block while it can.
class UnitReader {
 public:
  UnitReader(TextBuffer* text, uint32_t length) : m_text(text), m_length(length) {}
  uint16_t At(uint32_t pos) {
    if (pos >= m_length) return 0;
    // Unsigned wrap makes this one test catch positions before the block too; the initial size 0
    // forces the first lookup.
    if (pos - m_start >= m_size) {
      const std::vector<TextBlock>& blocks = m_text->Blocks();
      const uint32_t i = m_text->FindBlock(pos);
      if (i >= blocks.size()) return 0;
      m_start = blocks[i].start;
      m_size = static_cast<uint32_t>(blocks[i].chars.size());
      m_chars = blocks[i].chars.data();
      if (pos - m_start >= m_size) return 0;
    }
    return static_cast<uint16_t>(m_chars[pos - m_start]);
  }

 private:
  TextBuffer* m_text;
  uint32_t m_length;
  // Points into the block's own storage, so the text must not change while a reader is in use.
  const KxChar* m_chars = nullptr;
  uint32_t m_start = 0;
  uint32_t m_size = 0;
};

}  // namespace

uint32_t ScanWord(const WordScanSource& src, uint32_t pos, uint32_t count, int forward) {
  const uint32_t length = src.length;
  if (length == 0) return 0;
  if (forward) {
    if (pos > length) return length - 1;
    count = std::min(count, length - pos);
  } else {
    if (pos == 0) return 0;
    if (pos >= length) {
      // Stepping back onto the last unit uses up count: length 10, position 12, count 5 becomes
      // position 9, count 2.
      const uint32_t back = pos - (length - 1);
      count = count > back ? count - back : 0;
      pos = length - 1;
    }
    count = std::min(count, pos);
  }
  // An object is a word by itself; a scan does not cross one.
  int32_t kind = 0, value = 0;
  uint32_t remaining = forward ? length - pos : 0, runStart = 0;  // as a list without runs reports
  // An object is returned whole, even when count is smaller.
  if (src.objects->GetObjectAt(pos, &kind, &value, &remaining, &runStart))
    return forward ? pos + remaining : runStart;
  if (forward)
    count = std::min(count, remaining);
  else
    count = std::min(count, pos - std::min(runStart, pos));
  const uint32_t stop = forward ? pos + count : pos - count;
  UnitReader text(src.text, length);
  const uint8_t k = WordClassOf(*src.classes, text.At(pos));
  if (src.multiLine && k == CharClassLineEnd) return pos;
  for (uint32_t q = pos;;) {
    if (WordClassOf(*src.classes, text.At(q)) != k) return forward ? q : q + 1;
    // Testing stop before stepping keeps a backward scan from wrapping below 0. In "ab cd",
    // backward from 4 meets the space at 2 and returns 3.
    if (q == stop) return q;
    q = forward ? q + 1 : q - 1;
  }
}
