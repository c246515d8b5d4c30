#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "TextBuffer.h"
#include "support/AllocationLimit.h"

namespace {

typedef std::basic_string<KxChar> U16;

// Builds a repeating run of 26 consecutive characters from base, so that misplaced units show up
// in a comparison.
U16 Units(size_t n, KxChar base = 'a') {
  U16 s(n, 0);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<KxChar>(base + i % 26);
  return s;
}

U16 ReadAll(TextBuffer& t) {
  U16 out(t.GetLength(), 0);
  // The result is cut to the count GetText reports, so a short read shows as a length mismatch.
  uint32_t n = t.GetText(0, &out[0], t.GetLength());
  out.resize(n);
  return out;
}

// Sizes include padding: a buffer holding one unit reports a single block of 5120.
std::vector<size_t> Sizes(const TextBuffer& t) {
  std::vector<size_t> s;
  for (const auto& b : t.Blocks()) s.push_back(b.chars.size());
  return s;
}

// Block 0 at 0, contiguous starts, no empty block, none above 2B, covering the length.
void CheckInvariants(TextBuffer& t) {
  const auto& blocks = t.Blocks();
  // Running sum of the block sizes, which is where the next block has to start.
  uint32_t at = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    ASSERT_EQ(blocks[i].start, at) << "block " << i;
    ASSERT_FALSE(blocks[i].chars.empty()) << "block " << i;
    ASSERT_LE(blocks[i].chars.size(), 2u * t.m_blockSize) << "block " << i;
    at += static_cast<uint32_t>(blocks[i].chars.size());
  }
  // The blocks may reach past the text because of padding, but must never fall short of it.
  ASSERT_GE(at, t.GetLength());
}

// Edits leave no short block (under B / 2 units) beside a block it would merge with
// (together under 2B), wherever in the text the edit was.
void CheckMerged(TextBuffer& t) {
  const auto& blocks = t.Blocks();
  const size_t B = t.m_blockSize;
  for (size_t i = 0; i + 1 < blocks.size(); ++i) {
    const size_t a = blocks[i].chars.size(), b = blocks[i + 1].chars.size();
    ASSERT_FALSE(std::min(a, b) < B / 2 && a + b < 2 * B) << "blocks " << i << " and " << i + 1 << ": " << a
                                                           << " and " << b << " units";
  }
}

// Reading at the length gives nothing, even though the padded block still has units there.
TEST(TextBuffer, OneUnitIntoEmptyBuffer) {
  TextBuffer t;
  KxChar c = 'x';
  t.Insert(0, &c, 1);
  EXPECT_EQ(t.GetLength(), 1u);
  ASSERT_EQ(Sizes(t), std::vector<size_t>({5120}));
  EXPECT_EQ(t.Blocks()[0].chars[0], 'x');
  KxChar out[10];
  EXPECT_EQ(t.GetText(0, out, 10), 1u);
  EXPECT_EQ(out[0], 'x');
  EXPECT_EQ(t.GetText(1, out, 10), 0u);  // at the length
}

TEST(TextBuffer, StructuralCases) {
  struct Case {
    const char* what;
    uint32_t initial;     // units inserted into an empty buffer first (0: none)
    uint32_t prepack;     // when set: rebuild as one block of this many units
    uint32_t at, count;   // then insert count units at position at
    std::vector<size_t> sizes;
  };
  // With a block size of 5120 the limit for one block is 10240. So 10000 + 240 still fits, while
  // 10241 units re-pack as 5120, 5120 and 1, and the single unit joins the block before it. In the
  // split case the head keeps 6000, and the 300 new units go with the remaining 4000.
  const Case cases[] = {
      {"2B < n < 3B into empty", 0, 0, 0, 12000, {5120, 5120, 5120}},
      {"one block of 10000 + 240 in the middle", 0, 10000, 5000, 240, {10240}},
      {"one block of 10000 + 241 re-packs, 1-unit tail merges", 0, 10000, 5000, 241, {5120, 5121}},
      {"one block of 10000 + 300 at offset 6000 splits after the head", 0, 10000, 6000, 300, {6000, 4300}},
      {"+241 at the end of a 10000 block", 0, 10000, 10000, 241, {5120, 5121}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TextBuffer t;
    U16 model;
    if (c.prepack) {
      U16 init = Units(c.prepack);
      // The block is placed by hand because Insert chooses its own block sizes. The length has to
      // be set along with it, or the buffer would still count as empty.
      t.m_blocks.push_back({0, std::vector<KxChar>(init.begin(), init.end())});
      t.m_length = c.prepack;
      model = init;
    }
    // Upper case for the inserted units, lower case for the text already there, so the seams can
    // be told apart.
    U16 ins = Units(c.count, 'A');
    t.Insert(c.at, ins.data(), c.count);
    model.insert(c.at, ins);
    EXPECT_EQ(Sizes(t), c.sizes);
    EXPECT_EQ(t.GetLength(), model.size());
    EXPECT_EQ(ReadAll(t), model);
    CheckInvariants(t);
  }
}

TEST(TextBuffer, DeleteWholeBlockShiftsLaterBlocks) {
  TextBuffer t;
  U16 all = Units(3 * 5120);
  t.Insert(0, all.data(), static_cast<uint32_t>(all.size()));
  // Exactly three blocks of text still give a fourth block, made only of padding.
  ASSERT_EQ(Sizes(t), std::vector<size_t>({5120, 5120, 5120, 5120}));
  t.Delete(5120, 5120);
  ASSERT_EQ(t.Blocks().size(), 3u);
  EXPECT_EQ(t.Blocks()[1].start, 5120u);
  EXPECT_EQ(t.Blocks()[2].start, 10240u);
  all.erase(5120, 5120);
  EXPECT_EQ(ReadAll(t), all);
  CheckInvariants(t);
  // Two whole blocks and a piece in one go.
  t.Delete(0, 5120 + 100);
  all.erase(0, 5220);
  EXPECT_EQ(ReadAll(t), all);
  CheckInvariants(t);
}

// Deleting all the text leaves one block behind. The next insert must fill that block, and the 50
// old units beyond it must not show in the text.
TEST(TextBuffer, DeleteAllThenInsertReusesBlocks) {
  TextBuffer t;
  U16 s = Units(100);
  t.Insert(0, s.data(), 100);
  t.Delete(0, 100);
  EXPECT_EQ(t.GetLength(), 0u);
  EXPECT_EQ(t.Blocks().size(), 1u);
  t.Insert(0, s.data(), 50);
  EXPECT_EQ(t.Blocks().size(), 1u);
  EXPECT_EQ(ReadAll(t), s.substr(0, 50));
}

// The last argument of Write says whether it may lengthen the text: three units at 8 of 10 store
// only two with 0, and bring the length to 11 with 1. A Delete that runs past the end stops there.
TEST(TextBuffer, WriteAndOutOfRange) {
  TextBuffer t;
  KxChar c = 'q';
  t.Write(0, &c, 1, 1);  // empty buffer: nothing
  EXPECT_EQ(t.GetLength(), 0u);
  EXPECT_TRUE(t.Blocks().empty());
  t.Delete(0, 10);
  t.Insert(5, &c, 1);  // past the length: nothing
  EXPECT_EQ(t.GetLength(), 0u);
  U16 s = Units(10);
  t.Insert(0, s.data(), 10);
  t.Write(8, U16(KX_TEXT("XYZ")).data(), 3, 0);  // clipped to the length
  EXPECT_EQ(t.GetLength(), 10u);
  EXPECT_EQ(ReadAll(t).substr(8), U16(KX_TEXT("XY")));
  t.Write(8, U16(KX_TEXT("XYZ")).data(), 3, 1);  // grows
  EXPECT_EQ(t.GetLength(), 11u);
  EXPECT_EQ(ReadAll(t).substr(8), U16(KX_TEXT("XYZ")));
  t.Delete(9, 1000);
  EXPECT_EQ(t.GetLength(), 9u);
}

TEST(TextIterator, Movement) {
  TextBuffer t;
  U16 all = Units(12000);
  t.Insert(0, all.data(), 12000);  // blocks 5120, 5120, 5120 (zero tail)
  // A position on a block boundary belongs to the later block, at offset 0.
  TextIterator it = t.At(5120);
  EXPECT_EQ(it.m_block, 1u);
  EXPECT_EQ(it.m_offset, 0u);
  it.Prev();
  EXPECT_EQ(it.m_block, 0u);
  EXPECT_EQ(it.m_offset, 5119u);
  EXPECT_EQ(*it.Get(), all[5119]);
  it.Next();
  EXPECT_EQ(it.GetPosition(), 5120u);

  TextIterator last(&t);
  // The iterator works on blocks, not on the text length: the last unit is 3 * 5120 - 1 = 15359,
  // in the padding, though the text ends at 12000. Next stays there.
  last.SeekLast();
  EXPECT_EQ(last.GetPosition(), 15359u);
  last.Next();
  EXPECT_EQ(last.GetPosition(), 15359u);

  TextIterator three = t.At(3);
  // Offset returns a new iterator and leaves its source alone; going below 0 stops at the first
  // unit.
  TextIterator back = three.Offset(-5);
  EXPECT_EQ(back.m_block, 0u);
  EXPECT_EQ(back.m_offset, 0u);
  EXPECT_EQ(three.GetPosition(), 3u);
  EXPECT_EQ(three.Offset(10000).GetPosition(), 10003u);
  EXPECT_EQ(three.Offset(10000).OffsetBack(9000).GetPosition(), 1003u);
  EXPECT_EQ(three.Offset(1 << 30).GetPosition(), 15359u);  // past the blocks: the last unit

  TextIterator first = t.At(0);
  TextIterator was = first.Prev();
  EXPECT_EQ(was.GetPosition(), 0u);
  EXPECT_EQ(first.GetPosition(), 0u);
}

// With no blocks at all, Get must still point to a readable zero unit, and every move stays at
// position 0.
TEST(TextIterator, EmptyBufferDoesNotCrash) {
  TextBuffer t;
  TextIterator it(&t);
  EXPECT_EQ(*it.Get(), 0);
  EXPECT_EQ(it.GetPosition(), 0u);
  EXPECT_EQ(it.GetBufferLength(), 0u);
  it.Seek(10);
  it.Next();
  it.Prev();
  it.Advance(5);
  it.Advance(-5);
  it.SeekLast();
  EXPECT_EQ(it.Offset(3).GetPosition(), 0u);
  EXPECT_EQ(it.GetPosition(), 0u);
}

// Inserts and deletes checked against a plain string after every step, small and large,
// so that splits, re-packs and merges all happen.
TEST(TextBuffer, RandomEditsMatchPlainString) {
  std::mt19937 rng(20261218);
  TextBuffer t;
  U16 model;
  for (int step = 0; step < 4000; ++step) {
    uint32_t op = rng() % 10;
    if (op < 6 || model.empty()) {
      uint32_t pos = model.empty() ? 0 : rng() % (model.size() + 1);
      uint32_t n = (rng() % 8 == 0) ? 1 + rng() % 12000 : 1 + rng() % 40;
      U16 ins = Units(n, static_cast<KxChar>('A' + step % 20));
      t.Insert(pos, ins.data(), n);
      model.insert(pos, ins);
    } else {
      uint32_t pos = rng() % model.size();
      uint32_t n = (rng() % 8 == 0) ? rng() % 15000 : rng() % 60;
      t.Delete(pos, n);
      model.erase(pos, n);
    }
    ASSERT_EQ(t.GetLength(), model.size()) << "step " << step;
    ASSERT_NO_FATAL_FAILURE(CheckInvariants(t)) << "step " << step;
    ASSERT_NO_FATAL_FAILURE(CheckMerged(t)) << "step " << step;
    if (step % 50 == 0 || model.size() < 20000) {
      ASSERT_EQ(ReadAll(t), model) << "step " << step;
    }
    if (!model.empty()) {
      uint32_t p = rng() % model.size();
      ASSERT_EQ(*t.At(p).Get(), model[p]);
      int32_t d = static_cast<int32_t>(rng() % 20000) - 10000;
      int64_t target = static_cast<int64_t>(p) + d;
      if (target >= 0 && target < static_cast<int64_t>(model.size())) {
        ASSERT_EQ(*t.At(p).Offset(d).Get(), model[static_cast<size_t>(target)]);
      }
    }
    if (model.size() > 200000) {
      t.Delete(0, 150000);
      model.erase(0, 150000);
    }
  }
}

}  // namespace

namespace {

// An insertion whose memory cannot be had leaves the text as it was, in each of its ways
// (into a block, re-packing with the block's head kept, re-packing the whole block), and
// the buffer takes the same insertion once memory is there.
TEST(TextBuffer, InsertWithoutMemoryLeavesTheText) {
  struct Case {
    const char* what;
    uint32_t base;  // one block of this many units
    uint32_t at;
    uint32_t count;
  } cases[] = {
      {"into the block", 3000, 1000, 2500},
      {"re-pack after the head", 10000, 6100, 300},
      {"re-pack of the whole block", 10000, 1000, 500},
  };
  for (const Case& c : cases) {
    TextBuffer t;
    const U16 base = Units(c.base);
    const uint32_t first = std::min<uint32_t>(c.base, 5000);
    t.Insert(0, base.data(), first);
    t.Insert(first, base.data() + first, c.base - first);
    ASSERT_EQ(t.Blocks().size(), 1u) << c.what;
    const U16 more = Units(c.count, 'A');
    bool refused = false;
    {
      // Less than a block that a re-pack makes, or a grown block.
      kxtest::ScopedAllocationLimit limit(8 * 1024);
      try {
        t.Insert(c.at, more.data(), c.count);
      } catch (const std::bad_alloc&) {
        refused = true;
      }
    }
    EXPECT_TRUE(refused) << c.what;
    EXPECT_EQ(t.GetLength(), c.base) << c.what;
    EXPECT_TRUE(ReadAll(t) == base) << c.what;
    CheckInvariants(t);
    t.Insert(c.at, more.data(), c.count);
    EXPECT_TRUE(ReadAll(t) == base.substr(0, c.at) + more + base.substr(c.at)) << c.what;
    CheckInvariants(t);
  }
}

}  // namespace
