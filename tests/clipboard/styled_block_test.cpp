// The styled clipboard block: the writer's bytes, the reader against them, and the reader
// against blocks broken in every way a foreign program could break them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../images/GuardedBuffer.h"
#include "StyledBlock.h"

namespace {

std::u16string U(const char* s) {
  std::u16string r;
  while (*s) r.push_back(static_cast<unsigned char>(*s++));
  return r;
}

const KxChar* K(const std::u16string& s) { return reinterpret_cast<const KxChar*>(s.c_str()); }

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

std::vector<uint8_t> WriteBlock(const StyledBlockWriter& w) {
  std::vector<uint8_t> out(w.GetBlockSize());
  EXPECT_EQ(w.Write(out.data(), out.size()), out.size());
  return out;
}

StyleRecord Style(uint16_t flags, uint8_t size = 0, KxColor text = 0, KxColor back = 0) {
  StyleRecord r;
  r.Zero();
  r.flags = flags;
  r.size = size;
  r.textR = KxRed(text), r.textG = KxGreen(text), r.textB = KxBlue(text);
  r.backR = KxRed(back), r.backG = KxGreen(back), r.backB = KxBlue(back);
  return r;
}

// Decodes from a read-only copy that ends at an inaccessible page, with the texts also in
// buffers of exactly their length, so that any read past an end faults.
int Decode(const std::vector<uint8_t>& block, const std::u16string* wide, const std::string* ansi,
           StyledPasteBlock* out) {
  GuardedBuffer b(block.data(), block.size());
  std::vector<KxChar> w;
  if (wide) w.assign(wide->begin(), wide->end());
  GuardedBuffer a(ansi ? ansi->data() : "", ansi ? ansi->size() : 0);
  EXPECT_TRUE(b.ok() && a.ok());
  const int r = DecodeStyledBlock(b.data(), b.size(), wide ? w.data() : nullptr, w.size(),
                                  ansi ? reinterpret_cast<const char*>(a.data()) : nullptr, a.size(), out);
  // What the reader handed out must not point into the clipboard copies that go away now,
  // except the Unicode text, which the caller holds.
  if (r && out->m_text == w.data()) {
    out->m_converted.assign(w.begin(), w.end());
    out->m_text = out->m_converted.data();
  }
  return r;
}

// Text "bold TEXT x x" with a bold run, a styled run with a face, and two images.
struct Sample {
  std::u16string text = U("bold Times  x  ");
  std::u16string face = U("Times");
  std::u16string path = U("C:\\pictures\\cat-000001.bmp");  // 26 units
  StyledBlockWriter w;
  Sample() {
    w.Add(StyleItemFromRecord(0, 4, Style(StyleBold)), nullptr, 0);
    StyledItem faced = StyleItemFromRecord(5, 5, Style(StyleFont | StyleTextColor | StyleSize, 20, 0x123456));
    faced.style.fontIndex = 7;  // in memory only; the block carries the name
    w.Add(faced, K(face), static_cast<uint32_t>(face.size()));
    w.Add(ObjectItem(11, 1, 0x1001, 3), K(path), static_cast<uint32_t>(path.size()));
    w.Add(ObjectItem(13, 1, 0x1001, 4), nullptr, 0);  // an image the table has no path for
  }
};

}  // namespace

TEST(StyledBlock, WriterLaysOutHeaderAndItemsByteForByte) {
  Sample s;
  const std::vector<uint8_t> b = WriteBlock(s.w);
  const uint32_t faceItem = 38 + 2 * 5, pathItem = 38 + 2 * 26;
  ASSERT_EQ(b.size(), 16u + 36 + faceItem + pathItem + 36);
  EXPECT_EQ(std::memcmp(b.data(), "KXCE", 4), 0);
  EXPECT_EQ(Get32(b, 4), 4u);
  EXPECT_EQ(Get32(b, 8), b.size() - 16);
  EXPECT_EQ(b[12], 1);
  EXPECT_EQ(b[13] | b[14] | b[15], 0);

  // The plain bold item.
  size_t at = 16;
  EXPECT_EQ(Get32(b, at), 1u);
  EXPECT_EQ(Get32(b, at + 4), 36u);
  EXPECT_EQ(Get32(b, at + 8), 0u);
  EXPECT_EQ(Get32(b, at + 12), 4u);
  EXPECT_EQ(b[at + 20] | b[at + 21] << 8, StyleBold);
  for (size_t i = 22; i < 36; ++i) EXPECT_EQ(b[at + i], 0) << i;

  // The faced item: 48 bytes, the name and its NUL at 32..43, four zero bytes after.
  at += 36;
  EXPECT_EQ(Get32(b, at + 4), faceItem);
  EXPECT_EQ(faceItem, 48u);
  EXPECT_EQ(Get32(b, at + 8), 5u);
  EXPECT_EQ(b[at + 20] | b[at + 21] << 8, StyleFont | StyleTextColor | StyleSize);
  EXPECT_EQ(b[at + 22], 20);
  EXPECT_EQ(b[at + 23], 0x56);
  EXPECT_EQ(b[at + 24], 0x34);
  EXPECT_EQ(b[at + 25], 0x12);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(b[at + 32 + 2 * i], s.face[i]);
    EXPECT_EQ(b[at + 33 + 2 * i], 0);
  }
  for (size_t i = 42; i < 48; ++i) EXPECT_EQ(b[at + i], 0) << i;  // NUL unit, then 4 zero bytes

  // The image item with a path: NUL right after the path, then 8 zero bytes.
  at += faceItem;
  EXPECT_EQ(Get32(b, at), 2u);
  EXPECT_EQ(Get32(b, at + 4), pathItem);
  EXPECT_EQ(Get32(b, at + 8), 11u);
  EXPECT_EQ(Get32(b, at + 12), 1u);
  EXPECT_EQ(Get32(b, at + 20), 0x1001u);
  EXPECT_EQ(Get32(b, at + 24), 3u);
  EXPECT_EQ(b[at + 28], 'C');
  EXPECT_EQ(b[at + 28 + 2 * 25], 'p');
  for (size_t i = 28 + 2 * 26; i < pathItem; ++i) EXPECT_EQ(b[at + i], 0) << i;

  // The image without a path: 36 bytes, zeros from 28.
  at += pathItem;
  EXPECT_EQ(Get32(b, at + 4), 36u);
  EXPECT_EQ(Get32(b, at + 24), 4u);
  for (size_t i = 28; i < 36; ++i) EXPECT_EQ(b[at + i], 0);
  EXPECT_EQ(at + 36, b.size());
}

TEST(StyledBlock, WriterPlacesNoBlockWithoutItemsOrIntoTooSmallMemory) {
  StyledBlockWriter w;
  EXPECT_EQ(w.GetBlockSize(), 0u);
  uint8_t buf[64];
  EXPECT_EQ(w.Write(buf, sizeof(buf)), 0u);
  w.Add(StyleItemFromRecord(0, 1, Style(StyleBold)), nullptr, 0);
  EXPECT_EQ(w.GetBlockSize(), 52u);
  EXPECT_EQ(w.Write(buf, 51), 0u);
  EXPECT_EQ(w.Write(buf, 64), 52u);
}

TEST(StyledBlock, ReaderGivesBackWhatTheWriterWrote) {
  Sample s;
  StyledPasteBlock p;
  ASSERT_EQ(Decode(WriteBlock(s.w), &s.text, nullptr, &p), 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(p.m_text), p.m_length), s.text);
  ASSERT_EQ(p.m_items.size(), 3u);  // the image without a path is passed over
  EXPECT_EQ(p.m_items[0].kind, StyledItemStyle);
  EXPECT_EQ(p.m_items[0].start, 0u);
  EXPECT_EQ(p.m_items[0].length, 4u);
  EXPECT_TRUE(p.m_items[0].style.Equals(Style(StyleBold)));
  EXPECT_FALSE(p.m_items[0].HasName());
  EXPECT_EQ(p.m_items[1].start, 5u);
  EXPECT_TRUE(p.m_items[1].style.Equals(Style(StyleFont | StyleTextColor | StyleSize, 20, 0x123456)));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(p.GetName(p.m_items[1]))), s.face);
  EXPECT_EQ(p.m_items[2].kind, StyledItemObject);
  EXPECT_EQ(p.m_items[2].start, 11u);
  EXPECT_EQ(p.m_items[2].length, 1u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(p.GetName(p.m_items[2]))), s.path);
}

// Fields a foreign block may fill freely come out in the record's own form: defined flags
// only, the size through the record's clamp, unset value bytes zero; a font flag without a
// name keeps the flag with font index 0; unknown kinds and other objects are passed over.
TEST(StyledBlock, ReaderBringsForeignFieldsToTheRecordsForm) {
  const std::u16string text = U("abcdefgh");
  struct Case {
    const char* what;
    uint16_t flags;
    uint8_t size;
    uint8_t colour;  // every colour byte
    uint16_t wantFlags;
    uint8_t wantSize;
    uint8_t wantText;
    uint8_t wantBack;
  } cases[] = {
      {"undefined flag bits dropped", 0xFE10, 0, 0, 0x0010, 0, 0, 0},
      {"size below 9 clamped", StyleSize, 5, 0, StyleSize, 9, 0, 0},
      {"size above 36 clamped", StyleSize, 200, 0, StyleSize, 36, 0, 0},
      {"size byte without its flag zeroed", StyleBold, 20, 0, StyleBold, 0, 0, 0},
      {"colours without flags zeroed", StyleItalic, 0, 0x77, StyleItalic, 0, 0, 0},
      {"text colour kept, background zeroed", StyleTextColor, 0, 0x77, StyleTextColor, 0, 0x77, 0},
      {"background kept", StyleBackColor, 0, 0x42, StyleBackColor, 0, 0, 0x42},
      {"font flag without name", StyleFont, 0, 0, StyleFont, 0, 0, 0},
      {"all zero", 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    StyledBlockWriter w;
    StyledItem item = StyleItemFromRecord(1, 3, Style(0));
    item.style.flags = c.flags;
    item.style.size = c.size;
    item.style.textR = item.style.textG = item.style.textB = c.colour;
    item.style.backR = item.style.backG = item.style.backB = c.colour;
    w.Add(item, nullptr, 0);
    w.Add(ObjectItem(2, 1, 0x1002, 9), nullptr, 0);  // another object kind
    std::vector<uint8_t> b = WriteBlock(w);
    b[16 + 36 + 29] = 0xAB;  // nonzero "zero" bytes are not read
    // An item of an unknown kind with a stretch that means nothing.
    b.resize(b.size() + 40, 0);
    Put32(b, b.size() - 40, 7);
    Put32(b, b.size() - 36, 40);
    Put32(b, b.size() - 32, 0xFFFFFFFF);
    Put32(b, 4, 3);
    StyledPasteBlock p;
    ASSERT_EQ(Decode(b, &text, nullptr, &p), 1) << c.what;
    ASSERT_EQ(p.m_items.size(), 1u) << c.what;
    const StyleRecord& r = p.m_items[0].style;
    EXPECT_EQ(r.flags, c.wantFlags) << c.what;
    EXPECT_EQ(r.size, c.wantSize) << c.what;
    EXPECT_EQ(r.textR | r.textG | r.textB, c.wantText) << c.what;
    EXPECT_EQ(r.backR | r.backG | r.backB, c.wantBack) << c.what;
    EXPECT_EQ(r.fontHigh | r.fontLow | r.spare, 0) << c.what;
    EXPECT_FALSE(p.m_items[0].HasName()) << c.what;
  }
}

// An image item whose path is empty is no image: it is passed over wherever it lies,
// as other objects are, and the rest of the block is applied.
TEST(StyledBlock, ImageItemWithAnEmptyPathIsPassedOver) {
  const std::u16string text = U("ab cd");
  const std::u16string x = U("x");
  struct Case {
    const char* what;
    uint32_t start, length;
  } cases[] = {
      {"over a space", 2, 1},
      {"over a letter", 1, 1},
      {"over two units", 2, 2},
      {"over no unit", 3, 0},
  };
  for (const Case& c : cases) {
    StyledBlockWriter w;
    w.Add(StyleItemFromRecord(0, 2, Style(StyleBold)), nullptr, 0);
    w.Add(ObjectItem(c.start, c.length, 0x1001, 3), K(x), 1);
    std::vector<uint8_t> b = WriteBlock(w);
    const size_t path = 16 + 36 + 28;
    b[path] = b[path + 1] = 0;  // the path is its NUL only
    StyledPasteBlock p;
    ASSERT_EQ(Decode(b, &text, nullptr, &p), 1) << c.what;
    ASSERT_EQ(p.m_items.size(), 1u) << c.what;
    EXPECT_EQ(p.m_items[0].kind, StyledItemStyle) << c.what;
    EXPECT_EQ(p.m_items[0].length, 2u) << c.what;
  }
}

// Every way a block can be broken makes the whole block invalid, read from memory that ends
// where the block ends.
TEST(StyledBlock, MalformedBlocksAreRefusedWhole) {
  Sample s;
  const std::vector<uint8_t> good = WriteBlock(s.w);
  const size_t item0 = 16, item1 = 16 + 36, item2 = item1 + 48, item3 = item2 + 90;
  const std::string ansi = "bold Times  x  ";
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> breakIt;
    bool wide = true;     // the Unicode text comes with it
    bool ansiToo = true;  // and the ANSI text
  };
  const Case cases[] = {
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
      {"shorter than the header", [](std::vector<uint8_t>& b) { b.resize(15); }},
      {"header only", [](std::vector<uint8_t>& b) { b.resize(16); }},
      {"foreign magic", [](std::vector<uint8_t>& b) { b[3] = 'X'; }},
      {"no items", [](std::vector<uint8_t>& b) { Put32(b, 4, 0); }},
      {"count one too many", [](std::vector<uint8_t>& b) { Put32(b, 4, 5); }},
      {"count the size cannot hold", [](std::vector<uint8_t>& b) { Put32(b, 4, 0xFFFFFFFF); }},
      // 36 * 0x71C71C72 is 2^32 + 8: in 32 bits the count would seem to fit.
      {"count whose bytes wrap 32 bits", [](std::vector<uint8_t>& b) { Put32(b, 4, 0x71C71C72); }},
      {"last item cut short", [](std::vector<uint8_t>& b) { b.pop_back(); }},
      {"item size 0", [=](std::vector<uint8_t>& b) { Put32(b, item0 + 4, 0); }},
      {"item size 35", [=](std::vector<uint8_t>& b) { Put32(b, item0 + 4, 35); }},
      {"item size past the block", [=](std::vector<uint8_t>& b) { Put32(b, item2 + 4, 0x10000); }},
      // The offset plus this size wraps 32 bits back into the block.
      {"item size that wraps 32 bits", [=](std::vector<uint8_t>& b) { Put32(b, item1 + 4, 0xFFFFFFF0); }},
      {"face name without its NUL",
       [=](std::vector<uint8_t>& b) {
         b[item1 + 42] = 'x';  // the NUL unit becomes a letter; the next 4 bytes are zero
         b[item1 + 44] = 'y', b[item1 + 46] = 'z';
       }},
      {"face name NUL in the last odd byte only",
       [=](std::vector<uint8_t>& b) {
         // Item size 43: the name's units end at 42 and byte 42 alone cannot hold a NUL unit.
         std::vector<uint8_t> c(b.begin(), b.begin() + item1 + 48);
         for (size_t i = item1 + 32; i < item1 + 42; ++i) c[i] = 'a';
         c[item1 + 42] = 0;
         Put32(c, item1 + 4, 43);
         c.resize(item1 + 43);
         Put32(c, 4, 2);
         b = c;
       }},
      {"image path without its NUL",
       [=](std::vector<uint8_t>& b) {
         for (size_t i = item2 + 28 + 52; i < item2 + 90; ++i) b[i] = 'q';
       }},
      {"stretch past the text", [=](std::vector<uint8_t>& b) { Put32(b, item0 + 12, 16); }},
      {"start past the text", [=](std::vector<uint8_t>& b) { Put32(b, item0 + 8, 16); }},
      // 0xFFFFFFFF + 2 is 1 in 32 bits.
      {"start plus length wraps 32 bits",
       [=](std::vector<uint8_t>& b) {
         Put32(b, item0 + 8, 0xFFFFFFFF);
         Put32(b, item0 + 12, 2);
       }},
      {"image over two units", [=](std::vector<uint8_t>& b) { Put32(b, item2 + 12, 2); }},
      {"image over no unit", [=](std::vector<uint8_t>& b) { Put32(b, item2 + 12, 0); }},
      {"image over a letter", [=](std::vector<uint8_t>& b) { Put32(b, item2 + 8, 12); }},
      {"object stretch past the text even when passed over",
       [=](std::vector<uint8_t>& b) { Put32(b, item3 + 8, 15); }},
      {"Unicode block without Unicode text", [](std::vector<uint8_t>&) {}, false, true},
      {"ANSI block without ANSI text", [](std::vector<uint8_t>& b) { b[12] = 0; }, true, false},
      {"ANSI block whose stretch passes the bytes",
       [=](std::vector<uint8_t>& b) {
         b[12] = 2;
         Put32(b, item0 + 8, 14);
       }},
  };
  StyledPasteBlock p;
  ASSERT_EQ(Decode(good, &s.text, &ansi, &p), 1);
  for (const Case& c : cases) {
    std::vector<uint8_t> b = good;
    c.breakIt(b);
    EXPECT_EQ(Decode(b, c.wide ? &s.text : nullptr, c.ansiToo ? &ansi : nullptr, &p), 0) << c.what;
    EXPECT_TRUE(p.m_items.empty() && p.m_length == 0) << c.what;
  }
  // An empty text counts as none.
  const std::u16string noText;
  const std::string noBytes;
  EXPECT_EQ(Decode(good, &noText, &ansi, &p), 0);
  std::vector<uint8_t> narrow = good;
  narrow[12] = 0;
  EXPECT_EQ(Decode(narrow, &s.text, &noBytes, &p), 0);
}

// A block that does not say wide counts in bytes of the ANSI text; in a single-byte code
// page bytes and units agree, and the Unicode text is not looked at.
TEST(StyledBlock, NarrowBlockCountsInTheAnsiText) {
  Sample s;
  std::vector<uint8_t> b = WriteBlock(s.w);
  b[12] = 0;
  std::string ansi = "bold Times  x  ";
  std::vector<KxChar> expect;
  KxAnsiToWide(ansi.data(), ansi.size(), expect);
  if (expect.size() != ansi.size()) GTEST_SKIP() << "the ANSI code page is not single-byte here";
  const std::u16string other = U("something else entirely");
  StyledPasteBlock p;
  ASSERT_EQ(Decode(b, &other, &ansi, &p), 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(p.m_text), p.m_length), s.text);
  ASSERT_EQ(p.m_items.size(), 3u);
  EXPECT_EQ(p.m_items[2].start, 11u);
}

TEST(StyledBlock, ClipboardTextLengthsStopAtTheMemorysEnd) {
  const char16_t unterminated[3] = {u'a', u'b', u'c'};
  EXPECT_EQ(ClipboardWideLength(unterminated, sizeof(unterminated)), 3u);
  EXPECT_EQ(ClipboardWideLength(unterminated, 5), 2u);  // an odd byte is no unit
  const char16_t early[4] = {u'a', 0, u'c', 0};
  EXPECT_EQ(ClipboardWideLength(early, sizeof(early)), 1u);
  EXPECT_EQ(ClipboardWideLength(nullptr, 8), 0u);
  GuardedBuffer g("xyz", 3);
  ASSERT_TRUE(g.ok());
  EXPECT_EQ(ClipboardAnsiLength(g.data(), g.size()), 3u);
  EXPECT_EQ(ClipboardAnsiLength("ab\0cd", 5), 2u);
  EXPECT_EQ(ClipboardAnsiLength(nullptr, 5), 0u);
}

// In a double-byte code page a narrow block's byte counts become unit counts: four
// two-byte characters, then "ab"; an item over bytes [4, 8) covers units 2 and 3, one
// over "b" at byte 9 covers unit 5. The same block read twice gives the same items.
// Skipped in a single-byte code page unless the run says it is double-byte
// (KX_EXPECT_DBCS), as the code-page run of the tests does.
TEST(StyledBlock, NarrowBlockInADoubleByteCodePage) {
  // Shift-JIS (932) and GBK (936) both hold these as four two-byte characters.
  const std::string ansi = "\x88\x9F\x88\xA0\x88\xA1\x88\xA2" "ab";
  std::vector<KxChar> units;
  KxAnsiToWide(ansi.data(), ansi.size(), units);
  if (units.size() != 6) {
    if (std::getenv("KX_EXPECT_DBCS")) FAIL() << "the ANSI code page is not double-byte";
    GTEST_SKIP() << "the ANSI code page is single-byte here";
  }
  StyledBlockWriter w;
  w.Add(StyleItemFromRecord(4, 4, Style(StyleBold)), nullptr, 0);
  w.Add(StyleItemFromRecord(9, 1, Style(StyleItalic)), nullptr, 0);
  std::vector<uint8_t> b = WriteBlock(w);
  b[12] = 0;
  for (int round = 0; round < 2; ++round) {
    StyledPasteBlock p;
    ASSERT_EQ(Decode(b, nullptr, &ansi, &p), 1);
    ASSERT_EQ(p.m_length, 6u);
    EXPECT_EQ(std::vector<KxChar>(p.m_text, p.m_text + 6), units);
    ASSERT_EQ(p.m_items.size(), 2u);
    EXPECT_EQ(p.m_items[0].start, 2u);
    EXPECT_EQ(p.m_items[0].length, 2u);
    EXPECT_EQ(p.m_items[1].start, 5u);
    EXPECT_EQ(p.m_items[1].length, 1u);
  }
  // Ten bytes hold only six units: a stretch inside the bytes stays inside the units.
  Put32(b, 16 + 36 + 8, 8);
  Put32(b, 16 + 36 + 12, 2);
  StyledPasteBlock p;
  ASSERT_EQ(Decode(b, nullptr, &ansi, &p), 1);
  EXPECT_EQ(p.m_items[1].start, 4u);
  EXPECT_EQ(p.m_items[1].length, 2u);
}

// Over a long text, every stretch that begins and ends on characters converts as the code
// page converts its bytes: the start as the units of the bytes before it, the length as
// the units of its own bytes. In a single-byte code page every byte is a character.
TEST(StyledBlock, NarrowStretchesConvertAsTheCodePageDoes) {
  std::string ansi;
  std::vector<size_t> starts;  // character starts
  const char* dbcs = "\x88\x9F";
  std::vector<KxChar> probe;
  KxAnsiToWide(dbcs, 2, probe);
  const bool doubleByte = probe.size() == 1;
  if (!doubleByte && std::getenv("KX_EXPECT_DBCS")) FAIL() << "the ANSI code page is not double-byte";
  for (int i = 0; i < 60; ++i) {
    for (int k = 0; k < 1 + i % 5; ++k) {
      starts.push_back(ansi.size());
      ansi += doubleByte ? dbcs : "\xE9";
    }
    for (const char* s = (i % 7 == 0) ? "xyzXYZxyzXYZxyzXYZxyz" : " ab"; *s; ++s) {
      starts.push_back(ansi.size());
      ansi += *s;
    }
  }
  starts.push_back(ansi.size());
  StyledBlockWriter w;
  std::vector<std::pair<size_t, size_t>> stretches;
  for (size_t i = 0; i + 1 < starts.size(); i += 7) {
    const size_t j = std::min(starts.size() - 1, i + 1 + (i * 13) % 40);
    stretches.push_back({starts[i], starts[j] - starts[i]});
    w.Add(StyleItemFromRecord(static_cast<uint32_t>(starts[i]), static_cast<uint32_t>(starts[j] - starts[i]),
                              Style(StyleBold)),
          nullptr, 0);
  }
  std::vector<uint8_t> b = WriteBlock(w);
  b[12] = 0;
  StyledPasteBlock p;
  ASSERT_EQ(Decode(b, nullptr, &ansi, &p), 1);
  ASSERT_EQ(p.m_items.size(), stretches.size());
  for (size_t k = 0; k < stretches.size(); ++k) {
    std::vector<KxChar> before, own;
    KxAnsiToWide(ansi.data(), stretches[k].first, before);
    KxAnsiToWide(ansi.data() + stretches[k].first, stretches[k].second, own);
    EXPECT_EQ(p.m_items[k].start, before.size()) << k;
    EXPECT_EQ(p.m_items[k].length, own.size()) << k;
  }
}

// The character walk gives, for every prefix of a text (also one that ends inside a
// character, or with a lead byte), what converting the prefix whole gives; taken as
// multi-byte also in a single-byte code page, so that the walk is checked natively too.
TEST(StyledBlock, AnsiPrefixUnitsMatchWholeConversion) {
  std::mt19937 rng(7);
  // A lone lead byte takes whatever byte the next piece begins with.
  const char* pieces[] = {"\x88\x9F", "\x88\xA0", " ", "\r\n", "abcXYZ", "0", "\xE9", "~~~~~~~~~~~~~~~~~~~~", "\x88"};
  const size_t kinds = sizeof(pieces) / sizeof(pieces[0]);
  for (int round = 0; round < 4; ++round) {
    std::string text;
    while (text.size() < 900) text += pieces[rng() % kinds];
    for (uint32_t maxBytes : {KxAnsiMaxCharBytes(), 2u}) {
      std::vector<KxChar> scratch, whole;
      AnsiPrefixUnits units(text.data(), text.size(), scratch, maxBytes);
      if (maxBytes == 1) {
        KxAnsiToWide(text.data(), text.size(), whole);
        if (whole.size() != text.size()) continue;  // a double-byte code page is not single-byte
      }
      for (size_t b = 0; b <= text.size() + 3; ++b) {
        whole.clear();
        KxAnsiToWide(text.data(), std::min(b, text.size()), whole);
        ASSERT_EQ(units.Units(b), whole.size()) << "prefix " << b << " max " << maxBytes;
      }
    }
  }
}
