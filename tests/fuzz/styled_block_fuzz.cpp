// Fuzz target: the styled clipboard block's reader, with the Unicode and ANSI texts that a
// clipboard holds beside it. Input: one byte saying which texts are there (bit 0 Unicode,
// bit 1 ANSI), a 16-bit unit count and the Unicode text, a 16-bit byte count and the ANSI
// text, then the block. Whatever the reader accepts must lie inside its text, and writing
// the accepted items again and reading them back must give the same items.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "StyledBlock.h"

namespace {

size_t Take16(const uint8_t*& p, size_t& left) {
  if (left < 2) {
    left = 0;
    return 0;
  }
  size_t v = p[0] | p[1] << 8;
  p += 2, left -= 2;
  return v;
}

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t which = data[0];
  const uint8_t* p = data + 1;
  size_t left = size - 1;
  size_t units = Take16(p, left);
  if (units * 2 > left) units = left / 2;
  std::vector<KxChar> wide(units);  // its own aligned copy, exactly as long as the text
  if (units) std::memcpy(wide.data(), p, units * 2);
  p += units * 2, left -= units * 2;
  size_t bytes = Take16(p, left);
  if (bytes > left) bytes = left;
  std::vector<char> ansi(p, p + bytes);
  p += bytes, left -= bytes;
  std::vector<uint8_t> block(p, p + left);

  const KxChar* w = (which & 1) ? wide.data() : nullptr;
  const char* a = (which & 2) ? ansi.data() : nullptr;
  const size_t wideUnits = w ? ClipboardWideLength(wide.data(), wide.size() * 2) : 0;
  const size_t ansiBytes = a ? ClipboardAnsiLength(ansi.data(), ansi.size()) : 0;
  // The piecewise prefix conversion, taken as multi-byte, against the native code page's
  // one unit per byte.
  if (a) {
    std::vector<KxChar> scratch;
    AnsiPrefixUnits prefix(a, ansiBytes, scratch, 2);
    for (size_t b : {ansiBytes / 3, ansiBytes / 2, ansiBytes, ansiBytes + 1})
      Check(prefix.Units(b) == (b < ansiBytes ? b : ansiBytes));
  }

  StyledPasteBlock got;
  if (!DecodeStyledBlock(block.data(), block.size(), w, wideUnits, a, ansiBytes, &got)) {
    Check(got.m_items.empty() && got.m_length == 0);
    return 0;
  }
  Check(got.m_length > 0 && got.m_text);
  for (const StyledPasteItem& item : got.m_items) {
    Check(uint64_t(item.start) + item.length <= got.m_length);
    if (item.kind == StyledItemObject) {
      Check(item.length == 1 && got.m_text[item.start] == 0x20 && item.HasName() && item.nameUnits > 0);
    } else {
      Check(item.kind == StyledItemStyle);
      StyleRecord canonical = item.style;
      canonical.Canonicalize();
      Check(canonical.Equals(item.style) == 1);
      Check(!(item.style.flags & StyleSize) || (item.style.size >= 9 && item.style.size <= 36));
      Check(!item.HasName() || (item.style.flags & StyleFont));
    }
    if (item.HasName()) Check(got.GetName(item)[item.nameUnits] == 0);
  }

  // Written again as a Unicode block over the same text, the items read back the same.
  StyledBlockWriter writer;
  for (const StyledPasteItem& item : got.m_items) {
    StyledItem raw = item.kind == StyledItemStyle ? StyleItemFromRecord(item.start, item.length, item.style)
                                                  : ObjectItem(item.start, item.length, 0x1001, 0);
    writer.Add(raw, got.GetName(item), item.nameUnits);
  }
  if (writer.GetCount() == 0) return 0;
  std::vector<uint8_t> again(writer.GetBlockSize());
  Check(writer.Write(again.data(), again.size()) == again.size());
  std::vector<KxChar> text(got.m_text, got.m_text + got.m_length);
  StyledPasteBlock back;
  Check(DecodeStyledBlock(again.data(), again.size(), text.data(), text.size(), nullptr, 0, &back) == 1);
  Check(back.m_items.size() == got.m_items.size());
  for (size_t i = 0; i < got.m_items.size(); ++i) {
    const StyledPasteItem& x = got.m_items[i];
    const StyledPasteItem& y = back.m_items[i];
    Check(x.kind == y.kind && x.start == y.start && x.length == y.length && x.style.Equals(y.style));
    Check(x.nameUnits == y.nameUnits);
    if (x.nameUnits) Check(std::memcmp(got.GetName(x), back.GetName(y), 2 * x.nameUnits) == 0);
  }
  return 0;
}
