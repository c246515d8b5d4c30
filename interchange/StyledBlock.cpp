/*
 * Lays collected style and object items out as one clipboard block, and turns such a block, with
 * the text beside it, back into items to apply. StyledBlockWriter pools the texts beside parallel
 * arrays and produces bytes only in Write. DecodeStyledBlock clears its result, lets DecodeInto
 * walk the items, and clears it again on failure. When the block counts ANSI bytes, DecodeInto
 * first converts the whole text, then has AnsiPrefixUnits turn item offsets into units.
 */
#include "StyledBlock.h"

#include <algorithm>
#include <cstring>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "StyledItems are copied as they lie in memory: a little-endian target is assumed"
#endif

namespace {

uint32_t Read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void Write32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Units of `text` from `from` to the first NUL unit before `end` (all offsets in bytes of
// the block); -1 when no NUL unit lies inside.
int64_t TerminatedUnits(const uint8_t* block, uint64_t from, uint64_t end) {
  // Steps by whole units from the start of the text, so two zero bytes that belong to neighbouring
  // units do not end it. A NUL at once gives 0, an empty text, which callers tell apart from -1.
  for (uint64_t p = from; p + 2 <= end; p += 2)
    if (block[p] == 0 && block[p + 1] == 0) return static_cast<int64_t>((p - from) / 2);
  return -1;
}

}  // namespace

AnsiPrefixUnits::AnsiPrefixUnits(const char* text, size_t bytes, std::vector<KxChar>& scratch, uint32_t maxCharBytes)
    : m_text(text), m_bytes(bytes), m_scratch(scratch), m_single(maxCharBytes == 1) {}

uint64_t AnsiPrefixUnits::Units(uint64_t b) {
  if (b > m_bytes) b = m_bytes;
  if (m_single || b == 0) return b;
  if (!m_built) Build();
  // The last marked character that starts before b; the characters after it are one byte
  // and one unit each.
  const auto after = std::upper_bound(m_marks.begin(), m_marks.end(), b - 1,
                                      [](uint64_t v, const Mark& m) { return v < m.start; });
  // Without a mark before b, bytes and units agree. For a one-byte character, a two-byte character
  // of one unit and another one-byte character, the only mark is {1, 1}: Units(1) returns here
  // with 1, and Units(4) goes on to 1 + 1 + (4 - 1 - 2) = 3.
  if (after == m_marks.begin()) return b;
  const Mark& m = *(after - 1);
  uint32_t units = 0;
  const uint64_t bytes = KxAnsiCharAt(m_text + m.start, static_cast<size_t>(m_bytes - m.start), &units);
  if (b >= m.start + bytes) return m.unitsBefore + units + (b - m.start - bytes);
  // b ends inside the character: what its first bytes alone convert to.
  m_scratch.clear();
  return m.unitsBefore + KxAnsiToWide(m_text + m.start, static_cast<size_t>(b - m.start), m_scratch);
}

void AnsiPrefixUnits::Build() {
  // A separate flag is needed because m_marks can stay empty after a full pass.
  m_built = 1;
  uint64_t units = 0;
  for (uint64_t i = 0; i < m_bytes;) {
    uint32_t u = 0;
    const uint32_t n = KxAnsiCharAt(m_text + i, static_cast<size_t>(m_bytes - i), &u);
    if (n != 1 || u != 1) m_marks.push_back(Mark{i, units});
    units += u;
    i += n;
  }
}

void StyledBlockWriter::Clear() {
  m_items.clear();
  m_textStart.clear();
  m_textUnits.clear();
  m_texts.clear();
  m_totalItemBytes = 0;
}

void StyledBlockWriter::Add(const StyledItem& item, const KxChar* text, uint32_t units) {
  if (!text) units = 0;
  StyledItem copy = item;
  // A 5-unit face name gives 48 bytes: the name fills bytes 32 to 41, its NUL 42 and 43, and zeros
  // the rest. A path starts 4 bytes earlier, so more zeros follow it.
  copy.itemSize = units ? 38 + 2 * units : kStyledItemSize;
  m_items.push_back(copy);
  m_textStart.push_back(static_cast<uint32_t>(m_texts.size()));
  m_textUnits.push_back(units);
  if (units) m_texts.insert(m_texts.end(), text, text + units);
  m_totalItemBytes += copy.itemSize;
}

size_t StyledBlockWriter::GetBlockSize() const {
  if (m_items.empty() || m_totalItemBytes > UINT32_MAX - kStyledBlockHeaderSize) return 0;
  return static_cast<size_t>(kStyledBlockHeaderSize + m_totalItemBytes);
}

size_t StyledBlockWriter::Write(uint8_t* out, size_t size) const {
  const size_t need = GetBlockSize();
  if (!need || !out || size < need) return 0;
  // The texts are copied without a terminator, so their NUL units and the zero bytes after them
  // come from this fill.
  std::memset(out, 0, need);
  std::memcpy(out, kStyledBlockMagic, 4);
  Write32(out + 4, static_cast<uint32_t>(m_items.size()));
  Write32(out + 8, static_cast<uint32_t>(m_totalItemBytes));
  // Marks starts and lengths as UTF-16 units; DecodeInto reads any other value here as ANSI byte
  // counts.
  out[12] = 1;
  size_t at = kStyledBlockHeaderSize;
  for (size_t i = 0; i < m_items.size(); ++i) {
    StyledItem item = m_items[i];
    item.reserved = 0;
    // Bytes that carry the in-memory font index, or nothing, are zero in a block; a text
    // takes their place.
    uint32_t textAt = kStyledItemPathOffset;
    if (item.kind == StyledItemStyle) {
      std::memset(item.style.zero, 0, sizeof(item.style.zero));
      item.style.fontIndex = 0;
      std::memset(item.style.zero2, 0, sizeof(item.style.zero2));
      textAt = kStyledItemFaceOffset;
    } else {
      std::memset(item.object.zero, 0, sizeof(item.object.zero));
    }
    std::memcpy(out + at, &item, kStyledItemSize);
    // Must follow the copy of the fixed part, whose last 4 bytes (style) or 8 bytes (object) the
    // text overlaps; the other order would zero the start of the text.
    if (m_textUnits[i]) std::memcpy(out + at + textAt, m_texts.data() + m_textStart[i], 2 * size_t(m_textUnits[i]));
    at += item.itemSize;
  }
  return need;
}

void StyledPasteBlock::Clear() {
  // May point into m_converted, so it goes with it. m_scratch is only working space and is left
  // alone.
  m_text = nullptr;
  m_length = 0;
  m_converted.clear();
  m_items.clear();
  m_names.clear();
}

namespace {

int DecodeInto(const uint8_t* block, size_t size, const KxChar* wide, size_t wideUnits, const char* ansi,
               size_t ansiBytes, StyledPasteBlock* out) {
  const uint64_t blockSize = size;
  if (!block || blockSize < kStyledBlockHeaderSize || std::memcmp(block, kStyledBlockMagic, 4) != 0) return 0;
  const uint64_t count = Read32(block + 4);
  // Bounds the count before the walk: a 1000-byte block has 984 bytes after the header, room for
  // at most 27 items of 36 bytes.
  if (count == 0 || count * kStyledItemSize > blockSize - kStyledBlockHeaderSize) return 0;
  const int isWide = block[12] == 1;

  // The text the items count in: its length in the item's own measure (units or bytes).
  uint64_t measure = 0;
  if (isWide) {
    if (!wide || wideUnits == 0 || wideUnits > UINT32_MAX) return 0;
    out->m_text = wide;
    out->m_length = static_cast<uint32_t>(wideUnits);
    measure = wideUnits;
  } else {
    if (!ansi || ansiBytes == 0) return 0;
    KxAnsiToWide(ansi, ansiBytes, out->m_converted);
    if (out->m_converted.empty() || out->m_converted.size() > UINT32_MAX) return 0;
    // Points into m_converted, which must stay unchanged while m_text is in use; prefix
    // conversions therefore go to m_scratch.
    out->m_text = out->m_converted.data();
    out->m_length = static_cast<uint32_t>(out->m_converted.size());
    measure = ansiBytes;
  }

  AnsiPrefixUnits ansiUnits(ansi, isWide ? 0 : ansiBytes, out->m_scratch, KxAnsiMaxCharBytes());

  uint64_t at = kStyledBlockHeaderSize;
  for (uint64_t k = 0; k < count; ++k) {
    if (at + kStyledItemSize > blockSize) return 0;
    StyledItem item;
    std::memcpy(&item, block + at, kStyledItemSize);
    const uint64_t itemSize = item.itemSize;
    if (itemSize < kStyledItemSize || at + itemSize > blockSize) return 0;
    const uint64_t end = at + itemSize;
    if (item.kind == StyledItemStyle || item.kind == StyledItemObject) {
      uint64_t start = item.start, length = item.length;
      // The 32-bit fields are added in 64 bits, so start 0xFFFFFFFF with length 1 gives
      // 0x100000000 and is refused instead of wrapping to 0.
      if (start + length > measure) return 0;
      if (!isWide) {
        const uint64_t byteStart = start;
        start = ansiUnits.Units(byteStart);
        // Both ends are converted, since a length in bytes has no fixed length in units. This end
        // counts units and hides the item's byte end only within this block.
        const uint64_t end = ansiUnits.Units(byteStart + length);
        length = end > start ? end - start : 0;
        // A prefix cut inside a character is converted on its own, so the stretch is checked
        // again, now in units.
        if (start + length > out->m_length) return 0;
      }
      StyledPasteItem p;
      p.kind = item.kind;
      p.start = static_cast<uint32_t>(start);
      p.length = static_cast<uint32_t>(length);
      p.style.Zero();
      // 0 is a valid offset into m_names, so the absence of a name needs its own value.
      p.nameStart = UINT32_MAX;
      p.nameUnits = 0;
      int64_t units = -1;
      int keep = 1;
      if (item.kind == StyledItemStyle) {
        const StyledItemStyleFields& s = item.style;
        p.style.flags = s.flags;
        if (s.flags & StyleSize) p.style.SetSize(s.size);
        p.style.textR = s.textR;
        p.style.textG = s.textG;
        p.style.textB = s.textB;
        p.style.backR = s.backR;
        p.style.backG = s.backG;
        p.style.backB = s.backB;
        p.style.Canonicalize();
        // An item of exactly 36 bytes has no face name: units stays -1 and the item is kept
        // without a name.
        if ((p.style.flags & StyleFont) && itemSize != kStyledItemSize) {
          units = TerminatedUnits(block, at + kStyledItemFaceOffset, end);
          if (units < 0) return 0;
        }
      } else {
        // Only an inline image with a path is restored; other objects are passed over.
        keep = item.object.objectKind == static_cast<uint32_t>(0x1001) && itemSize != kStyledItemSize;
        if (keep) {
          units = TerminatedUnits(block, at + kStyledItemPathOffset, end);
          if (units < 0) return 0;
          keep = units > 0;  // an empty path is no path, and such an item is passed over
          // The length test comes first: with length 1, the earlier range check guarantees that
          // p.start indexes a unit of the text.
          if (keep && (p.length != 1 || out->m_text[p.start] != 0x20)) return 0;
        }
      }
      if (keep) {
        if (units >= 0) {
          const uint64_t from = at + (item.kind == StyledItemStyle ? kStyledItemFaceOffset : kStyledItemPathOffset);
          p.nameStart = static_cast<uint32_t>(out->m_names.size());
          p.nameUnits = static_cast<uint32_t>(units);
          const size_t base = out->m_names.size();
          // Growing may move the buffer, which is why items hold offsets into m_names and not
          // pointers.
          out->m_names.resize(base + static_cast<size_t>(units) + 1);
          std::memcpy(out->m_names.data() + base, block + from, 2 * static_cast<size_t>(units));
          out->m_names.back() = 0;
        }
        out->m_items.push_back(p);
      }
    }
    // Advances by the item's own size, which also steps over a text and over items of other kinds.
    at = end;
  }
  // Bytes after the last item are accepted, as clipboard memory can be larger than the size asked
  // for.
  return 1;
}

}  // namespace

int DecodeStyledBlock(const uint8_t* block, size_t size, const KxChar* wide, size_t wideUnits, const char* ansi,
                      size_t ansiBytes, StyledPasteBlock* out) {
  if (!out) return 0;
  // DecodeInto appends to the item and name lists, so results of an earlier call must go first.
  out->Clear();
  if (DecodeInto(block, size, wide, wideUnits, ansi, ansiBytes, out)) return 1;
  out->Clear();  // nothing of a refused block is left to be used
  return 0;
}

size_t ClipboardWideLength(const void* data, size_t bytes) {
  if (!data) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  const size_t units = bytes / 2;
  // Compares bytes, so the data needs no alignment; an odd last byte is left out, 7 bytes giving
  // at most 3 units.
  for (size_t i = 0; i < units; ++i)
    if (p[2 * i] == 0 && p[2 * i + 1] == 0) return i;
  return units;
}

size_t ClipboardAnsiLength(const void* data, size_t bytes) {
  if (!data) return 0;
  const void* nul = std::memchr(data, 0, bytes);
  return nul ? static_cast<size_t>(static_cast<const char*>(nul) - static_cast<const char*>(data)) : bytes;
}
