/*
 * Checks how a style record stores its attributes and how unset ones are resolved. A size, colour
 * or font value counts only while its flag is set; otherwise the default style supplies it, and
 * after that a built-in fallback. The tests go from the single setters, through access by
 * attribute mask and clearing of unused bytes, to the default-style functions and the comparison
 * that decides whether two styles need different fonts. MakeRecord builds the expected records
 * with zero in each byte whose flag is absent.
 */
#include <gtest/gtest.h>

#include "StyleRecord.h"
#include "StyleRuns.h"
#include "style_test_support.h"

namespace {

// The value is cut to its low byte first and then held to 9..36. So 300 becomes 44 and is stored
// as 36, while 256 becomes 0 and is stored as 9; clamping first would have given 36 for both.
TEST(StyleRecord, SetSizeClampsTheLowByte) {
  const struct {
    uint32_t value;
    uint8_t stored;
  } cases[] = {{8, 9}, {37, 36}, {20, 20}, {9, 9}, {36, 36}, {300, 36}, {265, 9}, {256, 9}, {0, 9}};
  for (const auto& c : cases) {
    StyleRecord r;
    r.Zero();
    r.SetSize(c.value);
    EXPECT_EQ(r.flags, StyleSize) << c.value;
    EXPECT_EQ(r.size, c.stored) << c.value;
  }
}

// Any non-zero argument turns on just the one flag: the 5 must not leak other bits into flags.
// Clearing a flag leaves the others as they were.
TEST(StyleRecord, BitSettersSetAndClear) {
  StyleRecord r;
  r.Zero();
  r.SetItalic(5);
  r.SetUnderline(1);
  r.SetStrikeOut(1);
  r.SetLink(1);
  EXPECT_EQ(r.flags, StyleItalic | StyleUnderline | StyleStrikeOut | StyleLink);
  r.SetUnderline(0);
  r.SetLink(0);
  EXPECT_EQ(r.flags, StyleItalic | StyleStrikeOut);
}

// Red sits in the low byte of a colour, so 0x123456 has red 0x56 and blue 0x12. The record has no
// room for the top byte, and 0x7F is gone when the colour is read back.
TEST(StyleRecord, ColourKeepsNoTopByte) {
  StyleRecord r;
  r.Zero();
  CKxEditStylePosManage::SetStyleAttribute(r, AttrTextColor, 0x7F123456);
  EXPECT_EQ(r.flags, StyleTextColor);
  EXPECT_EQ(r.textR, 0x56);
  EXPECT_EQ(r.textG, 0x34);
  EXPECT_EQ(r.textB, 0x12);
  EXPECT_EQ(CKxEditStylePosManage::GetStyleAttribute(r, AttrTextColor), 0x00123456u);
  CKxEditStylePosManage::SetStyleAttribute(r, AttrBackColor, 0x00ABCDEF);
  KxColor c = 0;
  ASSERT_EQ(r.GetBackColor(&c), 1);
  EXPECT_EQ(c, 0x00ABCDEFu);
  EXPECT_EQ(r.backR, 0xEF);
}

// A link with no text colour of its own answers blue, which is 0xFF0000 with red in the low byte,
// and counts as underlined though StyleUnderline is not set. Both the record's getters and the
// lookup by mask must apply this.
TEST(StyleRecord, LinkOnlyIsBlueAndUnderlined) {
  StyleRecord r = MakeRecord(StyleLink);
  KxColor c = 0;
  EXPECT_EQ(r.GetTextColor(&c), 1);
  EXPECT_EQ(c, 0xFF0000u);
  EXPECT_EQ(r.IsUnderlined(), 1);
  EXPECT_EQ(CKxEditStylePosManage::GetStyleAttribute(r, AttrUnderline), 1u);
  EXPECT_EQ(CKxEditStylePosManage::GetStyleAttribute(r, AttrTextColor), 0xFF0000u);
  // A coloured link keeps its own colour.
  StyleRecord coloured = MakeRecord(StyleLink | StyleTextColor, 0, 0x0000FF);
  ASSERT_EQ(coloured.GetTextColor(&c), 1);
  EXPECT_EQ(c, 0x0000FFu);
}

// For an unset colour, font or size the lookup answers 1, 2, 4 or 8 instead of a value; unset
// on/off attributes answer 0. Masks that name no single attribute, such as 512 or the combined 3,
// give 0 whatever the record holds.
TEST(StyleRecord, GetStyleAttributeTable) {
  const StyleRecord none = MakeRecord(0);
  const StyleRecord all = MakeRecord(StyleAllFlags, 12, 0x010203, 0x040506, 0x0708);
  const struct {
    uint32_t mask, unset, set;
  } cases[] = {
      {AttrTextColor, 1, 0x010203}, {AttrBackColor, 2, 0x040506}, {AttrFont, 4, 0x0708}, {AttrSize, 8, 12},
      {AttrBold, 0, 1},             {AttrItalic, 0, 1},           {AttrUnderline, 0, 1}, {AttrStrikeOut, 0, 1},
      {AttrLink, 0, 1},             {512, 0, 0},                  {3, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CKxEditStylePosManage::GetStyleAttribute(none, c.mask), c.unset) << c.mask;
    EXPECT_EQ(CKxEditStylePosManage::GetStyleAttribute(all, c.mask), c.set) << c.mask;
  }
}

TEST(StyleRecord, SetStyleAttributeByMask) {
  StyleRecord r;
  r.Zero();
  CKxEditStylePosManage::SetStyleAttribute(r, AttrFont, 0x1234);
  EXPECT_EQ(r.fontHigh, 0x12);
  EXPECT_EQ(r.fontLow, 0x34);
  uint32_t font = 0;
  ASSERT_EQ(r.GetFontIndex(&font), 1);
  EXPECT_EQ(font, 0x1234u);
  // Setting by mask clamps like SetSize, so 40 is stored as 36.
  CKxEditStylePosManage::SetStyleAttribute(r, AttrSize, 40);
  EXPECT_EQ(r.size, 36);
  // For these five attributes the mask is also the bit in flags, which lets the loop test the flag
  // with the mask itself.
  for (uint32_t mask : {16u, 32u, 64u, 128u, 256u}) {
    CKxEditStylePosManage::SetStyleAttribute(r, mask, 2);
    EXPECT_TRUE(r.flags & mask);
    CKxEditStylePosManage::SetStyleAttribute(r, mask, 0);
    EXPECT_FALSE(r.flags & mask);
  }
  // An unknown mask and a zero mask must leave the record unchanged.
  StyleRecord before = r;
  CKxEditStylePosManage::SetStyleAttribute(r, 512, 1);
  CKxEditStylePosManage::SetStyleAttribute(r, 0, 1);
  EXPECT_EQ(r.Equals(before), 1);
}

// Drops flag bits from 0x0200 up, the spare byte, and colour and font bytes whose flag is absent.
// This matters to the style table, which interns by exact bytes and would give such records
// separate entries.
TEST(StyleRecord, CanonicalizeClearsBytesThatDoNotCount) {
  StyleRecord r = MakeRecord(StyleBold | StyleSize, 12);
  r.flags = static_cast<uint16_t>(r.flags | 0xFE00);
  r.textR = 5;
  r.backB = 6;
  r.fontLow = 7;
  r.spare = 8;
  r.Canonicalize();
  EXPECT_EQ(r.Equals(MakeRecord(StyleBold | StyleSize, 12)), 1);
  // With all four value flags set there is nothing to clear, so the stored values must survive.
  StyleRecord keep = MakeRecord(StyleTextColor | StyleBackColor | StyleFont | StyleSize, 20, 0x123456, 0x654321, 9);
  StyleRecord copy = keep;
  copy.Canonicalize();
  EXPECT_EQ(copy.Equals(keep), 1);
}

// The default style of a created control: black on white, size 9, font unset.
StyleRecord CreatedDefault() { return MakeRecord(StyleTextColor | StyleBackColor | StyleSize, 9, 0, 0xFFFFFF); }

TEST(DefaultStyle, ZeroRecordResolvesToTheDefaults) {
  const StyleRecord def = CreatedDefault();
  const StyleRecord zero = MakeRecord(0);
  EXPECT_EQ(GetDefaultTextColor(def), 0u);
  EXPECT_EQ(GetDefaultBackColor(def), 0xFFFFFFu);
  EXPECT_EQ(ResolveFontIndex(def, zero), 0u);
  EXPECT_EQ(ResolveSize(def, zero), 9u);
  EXPECT_EQ(IsStyleUnderlined(zero), 0);
  // Left uninitialised on purpose of the check: the call has to fill the whole record, and it
  // returns the pointer it was given.
  StyleRecord base;
  ASSERT_EQ(GetDefaultBaseStyle(def, &base), &base);
  EXPECT_EQ(base.Equals(zero), 1);
}

// A default that sets nothing falls back to black on white, font 0 and size 9. A link default
// gives blue text unless it has its own colour. When resolving, the record's own value wins over
// the default's: font 5 over 2, size 20 over 14.
TEST(DefaultStyle, FallbacksOfAnEmptyDefault) {
  const StyleRecord empty = MakeRecord(0);
  EXPECT_EQ(GetDefaultTextColor(empty), 0u);
  EXPECT_EQ(GetDefaultTextColor(MakeRecord(StyleLink)), 0xFF0000u);
  EXPECT_EQ(GetDefaultTextColor(MakeRecord(StyleLink | StyleTextColor, 0, 0x00AA00)), 0x00AA00u);
  EXPECT_EQ(GetDefaultBackColor(empty), 0xFFFFFFu);
  EXPECT_EQ(GetDefaultFontIndex(empty), 0u);
  EXPECT_EQ(GetDefaultFontIndex(MakeRecord(StyleFont, 0, 0, 0, 3)), 3u);
  EXPECT_EQ(GetDefaultSize(empty), 9u);
  EXPECT_EQ(GetDefaultSize(MakeRecord(StyleSize, 14)), 14u);
  const StyleRecord def = MakeRecord(StyleFont | StyleSize, 14, 0, 0, 2);
  EXPECT_EQ(ResolveFontIndex(def, MakeRecord(0)), 2u);
  EXPECT_EQ(ResolveFontIndex(def, MakeRecord(StyleFont, 0, 0, 0, 5)), 5u);
  EXPECT_EQ(ResolveSize(def, MakeRecord(0)), 14u);
  EXPECT_EQ(ResolveSize(def, MakeRecord(StyleSize, 20)), 20u);
}

// Only bold, italic and underline reach the base style. A link arrives as a plain underline, while
// strike-out, colour and size are dropped. A null output is accepted and returned as null.
TEST(DefaultStyle, BaseStyleTakesBoldItalicAndUnderline) {
  StyleRecord base;
  GetDefaultBaseStyle(MakeRecord(StyleLink | StyleStrikeOut | StyleTextColor | StyleSize, 20, 0x123456), &base);
  EXPECT_EQ(base.Equals(MakeRecord(StyleUnderline)), 1);
  GetDefaultBaseStyle(MakeRecord(StyleBold | StyleItalic), &base);
  EXPECT_EQ(base.Equals(MakeRecord(StyleBold | StyleItalic)), 1);
  EXPECT_EQ(GetDefaultBaseStyle(MakeRecord(StyleBold), nullptr), nullptr);
}

TEST(DefaultStyle, StylesNeedFontChange) {
  const StyleRecord def = CreatedDefault();
  // The cases below refer to these rows by position, so a new row belongs at the end.
  const StyleRecord r[] = {
      MakeRecord(StyleTextColor, 0, 0x0000FF),                    // 0 red
      MakeRecord(StyleTextColor | StyleBackColor, 0, 0xFF0000, 1), // 1 blue on a colour
      MakeRecord(StyleUnderline),                                 // 2
      MakeRecord(StyleLink),                                      // 3
      MakeRecord(0),                                              // 4 size unset
      MakeRecord(StyleSize, 9),                                   // 5
      MakeRecord(StyleBold),                                      // 6
      MakeRecord(StyleSize, 10),                                  // 7
      MakeRecord(StyleItalic),                                    // 8
      MakeRecord(StyleStrikeOut),                                 // 9
      MakeRecord(StyleFont, 0, 0, 0, 1),                          // 10
      MakeRecord(StyleFont, 0, 0, 0, 0),                          // 11 font 0 = the default's
  };
  const struct {
    int a, b, expected;
  } cases[] = {{0, 1, 0}, {2, 3, 0}, {4, 5, 0}, {6, 4, 1}, {5, 7, 1}, {8, 4, 1},
               {9, 4, 1}, {10, 4, 1}, {11, 4, 0}, {2, 4, 1}, {6, 6, 0}};
  // What counts is the resolved font, not the flags: colours are ignored, a link equals an
  // underline, and an unset size equals 9 under this default. Each pair is tried both ways round
  // because the answer must not depend on order.
  for (const auto& c : cases) {
    EXPECT_EQ(StylesNeedFontChange(def, &r[c.a], &r[c.b]), c.expected) << c.a << " " << c.b;
    EXPECT_EQ(StylesNeedFontChange(def, &r[c.b], &r[c.a]), c.expected) << c.b << " " << c.a;
  }
  // An equal record at another address needs no change, so contents are compared and not just
  // pointers.
  const StyleRecord copy = r[6];
  EXPECT_EQ(StylesNeedFontChange(def, &r[6], &copy), 0);
  // With null the order does matter: a null first style answers 0, a null second one answers 1.
  EXPECT_EQ(StylesNeedFontChange(def, nullptr, &r[6]), 0);
  EXPECT_EQ(StylesNeedFontChange(def, &r[6], nullptr), 1);
  // Unset size against 10 depends on the default size.
  EXPECT_EQ(StylesNeedFontChange(def, &r[4], &r[7]), 1);
  EXPECT_EQ(StylesNeedFontChange(MakeRecord(StyleSize, 10), &r[4], &r[7]), 0);
}

}  // namespace
