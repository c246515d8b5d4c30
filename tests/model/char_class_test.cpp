/*
 * Checks how CharClassTable sorts UTF-16 code units into numbered classes. FindCharClass looks
 * only at two punctuation lists, FindRangeClass only at a map of ranges, and GetCharClass joins
 * both with a few fixed rules that win over the map. Both finders answer 255 when they have no
 * entry. A table remembers the range of an earlier hit, so the tests also repeat lookups in other
 * orders to show that the cache leaves the answers alone.
 */
#include <gtest/gtest.h>

#include "CharClassTable.h"

namespace {

struct ClassCase {
  uint16_t unit;
  int cls;
};

// The more specific source wins: 0x306E lies in a range of class 18 but is also a listed closer,
// so it gives 4, while its neighbour 0x306F gives 18. In the same way '0' gives 6 although its
// range says 7.
TEST(CharClass, FixedRulesMapsAndRanges) {
  CharClassTable t;
  const ClassCase cases[] = {
      {0x0000, 7},   {0x000D, 1},   {0x000A, 1},  {0x0009, 2},  {0x0020, 2},  {0x3000, 2},  {0x3001, 4},
      {'0', 6},      {'9', 6},      {'A', 6},     {'z', 6},     {'_', 6},     {0x0022, 7},  {0x0023, 7},
      {0x002D, 7},   {0x002F, 7},   {0x0040, 7},  {0x0001, 7},  {0x001F, 7},  {0x0028, 3},  {0x0021, 4},
      {0x00B7, 4},   {0xFF0E, 4},   {0xFFE5, 3},  {0x201C, 3},  {0x201D, 4},  {0x306E, 4},  {0x306F, 18},
      {0x0250, 5},   {0x036F, 7},   {0x0370, 8},  {0x0416, 8},  {0x058F, 8},  {0x0590, 16}, {0x05D0, 16},
      {0x0627, 17},  {0x08AF, 10},  {0x08B0, 255}, {0x08FF, 255}, {0x0900, 22}, {0x0E01, 23}, {0x0F00, 24},
      {0x1100, 19},  {0x1CDF, 11},  {0x1CE0, 255}, {0x1CFF, 255}, {0x1D00, 5},  {0x2026, 4},  {0x2BFF, 4},
      {0x2C80, 25},  {0x2FE0, 255}, {0x3041, 18}, {0x4E00, 12}, {0x6211, 12}, {0x9FBF, 12}, {0x9FC0, 255},
      {0xA000, 21},  {0xA4D0, 255}, {0xA620, 255}, {0xA65F, 255}, {0xA660, 5}, {0xABA0, 11}, {0xABA1, 255},
      {0xABFF, 255}, {0xAC00, 19},  {0xD7AF, 19}, {0xD7B0, 255}, {0xD800, 32}, {0xDBFF, 32}, {0xDC00, 33},
      {0xDFFF, 33},  {0xE000, 0},   {0xF8FF, 0},  {0xF900, 12}, {0xFB50, 17}, {0xFE30, 12}, {0xFF01, 4},
      {0xFF21, 7},   {0xFFEF, 7},   {0xFFF0, 0},  {0xFFFF, 0},
  };
  for (const ClassCase& c : cases) EXPECT_EQ(t.GetCharClass(c.unit), c.cls) << std::hex << c.unit;
}

TEST(CharClass, BothPunctuationListsComplete) {
  CharClassTable t;
  const uint16_t openers[] = {0x0028, 0x005B, 0x007B, 0x2018, 0x201C, 0x3008, 0x300A, 0x300C, 0x300E,
                              0x3010, 0x3014, 0x3016, 0xFF08, 0xFF3B, 0xFF5B, 0xFFE1, 0xFFE5};
  for (uint16_t u : openers) EXPECT_EQ(t.FindCharClass(u), 3) << std::hex << u;
  const uint16_t closers[] = {0x0021, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D, 0x007D, 0x0027,
                              0x00A8, 0x00B7, 0x02C7, 0x02C9, 0x2015, 0x2016, 0x2019, 0x201D, 0x2026, 0x2236,
                              0x3001, 0x3002, 0x3003, 0x306E, 0x3005, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011,
                              0x3015, 0x3017, 0xFF01, 0xFF02, 0xFF07, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B,
                              0xFF1F, 0xFF3D, 0xFF40, 0xFF5C, 0xFF5D, 0xFF5E, 0xFFE0};
  for (uint16_t u : closers) EXPECT_EQ(t.FindCharClass(u), 4) << std::hex << u;
  // Units in neither list give 255 here even where GetCharClass has an answer, which for 0x4E00 is
  // 12.
  EXPECT_EQ(t.FindCharClass('a'), 255);
  EXPECT_EQ(t.FindCharClass(0x4E00), 255);
}

TEST(CharClass, FirstLookupAndCacheBounds) {
  {
    CharClassTable t;  // nothing cached yet
    // Unit 0 is the one an empty cache could wrongly claim if its bounds started out as zeros.
    EXPECT_EQ(t.FindRangeClass(0x0000), 7);
  }
  CharClassTable t;
  EXPECT_EQ(t.FindRangeClass(0x08B0), 255);  // a miss leaves the cache empty
  EXPECT_EQ(t.GetCharClass(0x4E00), 12);
  EXPECT_EQ(t.GetCharClass(0x0416), 8);  // outside the cached range
  EXPECT_EQ(t.GetCharClass(0x0417), 8);  // inside it
  EXPECT_EQ(t.GetCharClass(0x4E01), 12);
  // 0x31FF ends a class 18 range and 0x3200 begins a class 12 one, so crossing the border and back
  // catches a cached bound that is off by one.
  EXPECT_EQ(t.FindRangeClass(0x3200), 12);
  EXPECT_EQ(t.FindRangeClass(0x31FF), 18);
  EXPECT_EQ(t.FindRangeClass(0x3200), 12);
}

// The range map as data: first - 1, first, last and last + 1 of every range. A unit next
// to a range is in the range that touches it, or in none.
struct RangeCase {
  uint16_t first, last;
  uint8_t cls;
};
// Ranges ascend and don't overlap, and both ends are inclusive. Neighbours of equal class stay
// separate, such as 0x0E00 to 0x0E7F and 0x0E80 to 0x0EFF, so their shared border is probed too.
const RangeCase kRanges[] = {
    {0x0000, 0x024F, 7},  {0x0250, 0x02AF, 5},  {0x02B0, 0x036F, 7},  {0x0370, 0x058F, 8},  {0x0590, 0x05FF, 16},
    {0x0600, 0x06FF, 17}, {0x0700, 0x074F, 10}, {0x0750, 0x077F, 17}, {0x0780, 0x08AF, 10}, {0x0900, 0x0DFF, 22},
    {0x0E00, 0x0E7F, 23}, {0x0E80, 0x0EFF, 23}, {0x0F00, 0x0FFF, 24}, {0x1000, 0x109F, 11}, {0x10A0, 0x10FF, 11},
    {0x1100, 0x11FF, 19}, {0x1200, 0x137F, 9},  {0x1380, 0x139F, 9},  {0x13A0, 0x13FF, 8},  {0x1400, 0x167F, 5},
    {0x1680, 0x169F, 8},  {0x16A0, 0x16FF, 8},  {0x1700, 0x17FF, 11}, {0x1800, 0x18AF, 20}, {0x18B0, 0x18FF, 11},
    {0x1900, 0x194F, 11}, {0x1950, 0x197F, 23}, {0x1980, 0x19DF, 23}, {0x19E0, 0x1CDF, 11}, {0x1D00, 0x1D7F, 5},
    {0x1D80, 0x1DBF, 5},  {0x1DC0, 0x1DFF, 5},  {0x1E00, 0x1EFF, 7},  {0x1F00, 0x1FFF, 8},  {0x2000, 0x2BFF, 4},
    {0x2C00, 0x2C5F, 11}, {0x2C60, 0x2C7F, 7},  {0x2C80, 0x2CFF, 25}, {0x2D00, 0x2D2F, 11}, {0x2D30, 0x2D7F, 11},
    {0x2D80, 0x2DDF, 9},  {0x2E00, 0x2E7F, 4},  {0x2E80, 0x2EFF, 12}, {0x2F00, 0x2FDF, 12}, {0x2FF0, 0x2FFF, 4},
    {0x3000, 0x303F, 4},  {0x3040, 0x309F, 18}, {0x30A0, 0x30FF, 18}, {0x3100, 0x312F, 5},  {0x3130, 0x318F, 19},
    {0x3190, 0x31EF, 12}, {0x31F0, 0x31FF, 18}, {0x3200, 0x9FBF, 12}, {0xA000, 0xA48F, 21}, {0xA490, 0xA4CF, 21},
    {0xA500, 0xA61F, 11}, {0xA660, 0xA6FF, 5},  {0xA700, 0xA71F, 5},  {0xA720, 0xA7FF, 7},  {0xA800, 0xABA0, 11},
    {0xAC00, 0xD7AF, 19}, {0xD800, 0xDBFF, 32}, {0xDC00, 0xDFFF, 33}, {0xE000, 0xF8FF, 0},  {0xF900, 0xFAFF, 12},
    {0xFB00, 0xFB4F, 7},  {0xFB50, 0xFDFF, 17}, {0xFE00, 0xFE0F, 4},  {0xFE10, 0xFE1F, 4},  {0xFE20, 0xFE2F, 4},
    {0xFE30, 0xFE4F, 12}, {0xFE50, 0xFE6F, 4},  {0xFE70, 0xFEFF, 17}, {0xFF00, 0xFFEF, 7},  {0xFFF0, 0xFFFF, 0},
};

// A plain walk without a cache, used as the reference for the table's own search. As ranges don't
// overlap, the first match is the only one.
uint8_t ExpectedRangeClass(uint32_t unit) {
  for (const RangeCase& r : kRanges)
    if (r.first <= unit && unit <= r.last) return r.cls;
  return CharClassUnknown;
}

TEST(CharClass, EveryRangeBoundaryOnBothSides) {
  for (const RangeCase& r : kRanges) {
    // In 64 bits the outer neighbours stay -1 and 0x10000, so the check below can drop them before
    // the cast would wrap them to 0xFFFF and 0.
    const int64_t probes[] = {int64_t{r.first} - 1, r.first, r.last, int64_t{r.last} + 1};
    for (int64_t u : probes) {
      if (u < 0 || u > 0xFFFF) continue;
      const uint16_t unit = static_cast<uint16_t>(u);
      CharClassTable cold;  // no cached range to answer from
      EXPECT_EQ(cold.FindRangeClass(unit), ExpectedRangeClass(unit)) << std::hex << "U+" << u;
    }
  }
  // Walking up through every unit, the cache of the previous range gives the same answers.
  CharClassTable warm;
  // The counter is wider than a unit because a uint16_t could never pass 0xFFFF and end the loop.
  // ASSERT stops at the first mismatch, since one wrong bound can spoil thousands of units.
  for (uint32_t u = 0; u <= 0xFFFF; ++u)
    ASSERT_EQ(warm.FindRangeClass(static_cast<uint16_t>(u)), ExpectedRangeClass(u)) << std::hex << "U+" << u;
}

// A warm cache (the previous lookup in a neighbouring or far range) never changes an answer.
TEST(CharClass, CacheNeverChangesAnswers) {
  CharClassTable warm;
  for (uint32_t u = 0; u <= 0xFFFF; u += 61) {
    CharClassTable cold;
    uint8_t expected = cold.GetCharClass(static_cast<uint16_t>(u));
    // Called only for its effect on the cache. At u = 0 it looks up 0xFFFF, far from the next
    // lookup; near the middle both units fall between 0x3200 and 0x9FBF, so a cached range can
    // answer.
    warm.GetCharClass(static_cast<uint16_t>(0xFFFF - u));
    EXPECT_EQ(warm.GetCharClass(static_cast<uint16_t>(u)), expected) << std::hex << u;
  }
}

}  // namespace
