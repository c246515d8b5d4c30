// The line table's records (a gap buffer whose ends and bottoms hold a pending step back)
// against a plain vector that is shifted record by record.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "LineRecords.h"

namespace {

LineRecord Rec(uint32_t end, uint32_t bottom, uint16_t width = 0, uint8_t flags = 0) {
  return {end, bottom, width, static_cast<uint8_t>(width & 0x1F), flags};
}

// The records as a plain vector: every operation done at once on every record it touches.
struct Model {
  std::vector<LineRecord> v;
  void Shift(size_t first, size_t count, int32_t dy, int32_t dp) {
    for (size_t i = first; i < v.size() && i - first < count; ++i) {
      v[i].end += static_cast<uint32_t>(dp);
      v[i].bottom += static_cast<uint32_t>(dy);
    }
  }
};

::testing::AssertionResult Same(const LineRecords& table, const Model& model) {
  if (table.size() != model.v.size())
    return ::testing::AssertionFailure() << "size " << table.size() << " against " << model.v.size();
  if (table.empty() != model.v.empty()) return ::testing::AssertionFailure() << "empty()";
  size_t i = 0;
  for (LineRecord r : table) {
    const LineRecord& m = model.v[i];
    if (std::memcmp(&r, &m, sizeof r) != 0)
      return ::testing::AssertionFailure() << "record " << i << ": end " << r.end << "/" << m.end << " bottom "
                                           << r.bottom << "/" << m.bottom << " flags " << int(r.flags) << "/"
                                           << int(m.flags);
    ++i;
  }
  if (!model.v.empty()) {
    const LineRecord b = table.back();
    if (std::memcmp(&b, &model.v.back(), sizeof b) != 0) return ::testing::AssertionFailure() << "back()";
  }
  return ::testing::AssertionSuccess();
}

std::vector<LineRecord> RandomRecords(std::mt19937& rng, size_t count) {
  std::vector<LineRecord> out;
  for (size_t i = 0; i < count; ++i)
    out.push_back(Rec(static_cast<uint32_t>(rng()), static_cast<uint32_t>(rng()), static_cast<uint16_t>(rng()),
                      static_cast<uint8_t>(rng() & 0x1F)));
  return out;
}

// A delta of any size and sign: small ones as edits give, and ones that wrap.
int32_t RandomDelta(std::mt19937& rng) {
  switch (rng() % 4) {
    case 0:
      return 0;
    case 1:
      return static_cast<int32_t>(rng() % 200) - 100;
    case 2:
      return static_cast<int32_t>(rng());
    default:
      return static_cast<int32_t>(rng() % 5) - 2;
  }
}

// Insertions, erasures, shifts (to the end and of a few records), replaced records, flags,
// appends and cut tails at random places; after each the table reads as the vector.
TEST(LineRecords, RandomEditsReadAsAPlainVector) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    LineRecords table;
    Model model;
    for (int step = 0; step < 3000; ++step) {
      const size_t n = model.v.size();
      const size_t at = n ? rng() % (n + 1) : 0;
      const unsigned op = rng() % 100;
      if (op < 25 || n < 4) {
        // Mostly a few lines, now and then enough to make the gap grow.
        const size_t count = rng() % 8 == 0 ? 1 + rng() % 600 : 1 + rng() % 4;
        std::vector<LineRecord> fresh = RandomRecords(rng, count);
        table.insert(table.begin() + static_cast<std::ptrdiff_t>(at), fresh.begin(), fresh.end());
        model.v.insert(model.v.begin() + static_cast<std::ptrdiff_t>(at), fresh.begin(), fresh.end());
      } else if (op < 45) {
        const size_t count = std::min(n - std::min(at, n), static_cast<size_t>(rng() % 6));
        table.erase(table.begin() + static_cast<std::ptrdiff_t>(at),
                    table.begin() + static_cast<std::ptrdiff_t>(at + count));
        model.v.erase(model.v.begin() + static_cast<std::ptrdiff_t>(at),
                      model.v.begin() + static_cast<std::ptrdiff_t>(at + count));
      } else if (op < 70) {
        // To the end, as after an edit; the count may reach past it.
        const int32_t dy = RandomDelta(rng), dp = RandomDelta(rng);
        const size_t count = (n - std::min(at, n)) + rng() % 3;
        table.Shift(at, count, dy, dp);
        model.Shift(at, count, dy, dp);
      } else if (op < 78) {
        const int32_t dy = RandomDelta(rng), dp = RandomDelta(rng);
        const size_t count = rng() % 5;
        table.Shift(at, count, dy, dp);
        model.Shift(at, count, dy, dp);
      } else if (op < 86 && at < n) {
        const LineRecord r = RandomRecords(rng, 1)[0];
        table.Set(at, r);
        model.v[at] = r;
      } else if (op < 92 && at < n) {
        const uint8_t f = static_cast<uint8_t>(1u << (rng() % 5));
        table.AddFlags(at, f);
        model.v[at].flags |= f;
      } else if (op < 97) {
        const LineRecord r = RandomRecords(rng, 1)[0];
        table.push_back(r);
        model.v.push_back(r);
      } else if (op < 99) {
        table.erase(table.begin() + static_cast<std::ptrdiff_t>(at), table.end());
        model.v.erase(model.v.begin() + static_cast<std::ptrdiff_t>(at), model.v.end());
      } else if (rng() % 4 == 0) {
        table.clear();
        model.v.clear();
      } else {
        table.shrink_to_fit();
      }
      ASSERT_TRUE(Same(table, model)) << "seed " << seed << " step " << step << " op " << op << " at " << at;
    }
    EXPECT_EQ(std::memcmp(table.ToVector().data(), model.v.data(), model.v.size() * sizeof(LineRecord)), 0);
    table = model.v;
    ASSERT_TRUE(Same(table, model));
  }
}

// Lines laid out again as the incremental layout does it: some records from a line are
// replaced with new ones over the same text, which the edit made longer or shorter, and
// every later record moves by the change of length and of height. The ends and bottoms
// stay sorted, and the bisections find what a bisection of the plain vector finds.
TEST(LineRecords, SplicedLinesAreFoundAsInAPlainVector) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    std::mt19937 rng(seed);
    LineRecords table;
    Model model;
    uint32_t end = 0, bottom = 0;
    for (int i = 0; i < 4000; ++i) {
      end += rng() % 3 == 0 ? 0 : 1 + rng() % 80;  // lines of no unit too
      bottom += rng() % 4 == 0 ? 0 : 14 + rng() % 20;
      model.v.push_back(Rec(end, bottom));
    }
    table = model.v;
    // Edits near one place, as typing makes them, with jumps now and then.
    size_t place = model.v.size() / 2;
    for (int step = 0; step < 1500; ++step) {
      const size_t n = model.v.size();
      if (rng() % 20 == 0) place = rng() % n;
      place = std::min(n - 1, place + rng() % 3);
      const size_t first = place, count = std::min<size_t>(n - first, 1 + rng() % 3);
      const uint32_t start = first ? model.v[first - 1].end : 0, top = first ? model.v[first - 1].bottom : 0;
      const uint32_t oldEnd = model.v[first + count - 1].end, oldBottom = model.v[first + count - 1].bottom;
      const int32_t delta = static_cast<int32_t>(rng() % 7) - 3;
      const uint32_t newEnd = static_cast<uint32_t>(std::max<int64_t>(start, static_cast<int64_t>(oldEnd) + delta));
      const int32_t moved = static_cast<int32_t>(static_cast<int64_t>(newEnd) - oldEnd);
      std::vector<LineRecord> fresh;
      const size_t made = 1 + rng() % 4;
      for (size_t k = 1; k <= made; ++k)
        fresh.push_back(Rec(start + static_cast<uint32_t>((static_cast<uint64_t>(newEnd - start) * k) / made),
                            top + static_cast<uint32_t>(k * (10 + rng() % 10))));
      const int32_t dy = static_cast<int32_t>(static_cast<int64_t>(fresh.back().bottom) - oldBottom);
      const size_t after = first + fresh.size();
      table.erase(table.begin() + static_cast<std::ptrdiff_t>(first),
                  table.begin() + static_cast<std::ptrdiff_t>(first + count));
      table.insert(table.begin() + static_cast<std::ptrdiff_t>(first), fresh.begin(), fresh.end());
      table.Shift(after, table.size() - after, dy, moved);
      model.v.erase(model.v.begin() + static_cast<std::ptrdiff_t>(first),
                    model.v.begin() + static_cast<std::ptrdiff_t>(first + count));
      model.v.insert(model.v.begin() + static_cast<std::ptrdiff_t>(first), fresh.begin(), fresh.end());
      model.Shift(after, model.v.size() - after, dy, moved);
      ASSERT_TRUE(Same(table, model)) << "seed " << seed << " step " << step;
      const uint32_t last = model.v.back().end, lowest = model.v.back().bottom;
      const uint32_t* raw = reinterpret_cast<const uint32_t*>(model.v.data());
      const int64_t size = static_cast<int64_t>(model.v.size());
      for (int probe = 0; probe < 8; ++probe) {
        const uint32_t p = static_cast<uint32_t>(rng() % (last + 2)), y = static_cast<uint32_t>(rng() % (lowest + 2));
        const SearchResult a = table.FindEnd(p), b = BinarySearchU12(raw, 0, size, p);
        ASSERT_TRUE(a.found == b.found && a.index == b.index) << "end " << p << " step " << step;
        const SearchResult c = table.FindBottom(y), d = BinarySearchU12(raw, 1, size, y);
        ASSERT_TRUE(c.found == d.found && c.index == d.index) << "bottom " << y << " step " << step;
      }
    }
  }
}

// Every query of an empty table and one of a single record, and a table assigned anew.
TEST(LineRecords, EmptyAndSingleRecord) {
  LineRecords table;
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.size(), 0u);
  EXPECT_TRUE(table.begin() == table.end());
  EXPECT_EQ(table.FindEnd(5).index, 0u);
  EXPECT_EQ(table.FindEnd(5).found, 0);
  table.Shift(0, 9, 3, 3);  // nothing to shift
  table.Erase(0, 1);
  EXPECT_TRUE(table.empty());
  table.push_back(Rec(5, 20));
  table.Shift(0, 1, -20, -5);
  EXPECT_EQ(table[0].end, 0u);
  EXPECT_EQ(table[0].bottom, 0u);
  EXPECT_EQ(table.FindEnd(0).found, 1);
  table.Shift(0, 1, 20, 5);
  table = std::vector<LineRecord>{Rec(1, 10), Rec(2, 20)};
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[1].end, 2u);
  EXPECT_EQ(table[1].bottom, 20u);
}

}  // namespace
