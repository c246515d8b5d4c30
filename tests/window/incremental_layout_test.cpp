#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <sstream>

#include "LayoutFixture.h"

namespace {

class IncrementalTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    Make(0x201, 300, 200);
  }
  uint32_t First(uint32_t pos) {
    uint32_t line = edit.m_lines.LineFromPosition(pos, 0);
    return line > 0 ? line - 1 : 0;
  }
  // Puts s in at pos; with an image id, the image of the fixture's table over it.
  void Insert(uint32_t pos, const std::wstring& s, int32_t imageId = 0) {
    uint32_t n = static_cast<uint32_t>(s.size());
    edit.EnsureLayout(pos);
    uint32_t first = First(pos), last = edit.m_lines.LineFromPosition(pos, 0);
    edit.m_text.Insert(pos, s.data(), n);
    edit.m_styleRuns.OnInsert(pos, n);
    edit.m_objectRuns.OnInsert(pos, n);
    if (imageId) edit.m_objectRuns.SetObjectRange(pos, n, ObjectImage, imageId, 1);
    edit.m_nLength += n;
    edit.m_nCaret = pos + n;
    edit.RelayoutAfterEdit(first, last, static_cast<int32_t>(n), pos);
  }
  void Delete(uint32_t pos, uint32_t n) {
    edit.EnsureLayout(pos + n);
    uint32_t first = First(pos), last = edit.m_lines.LineFromPosition(pos + n, 0);
    edit.m_styleRuns.OnDelete(pos, n);
    edit.m_objectRuns.OnDelete(pos, n);
    edit.m_text.Delete(pos, n);
    edit.m_nLength -= n;
    edit.m_nCaret = pos;
    edit.RelayoutAfterEdit(first, last, -static_cast<int32_t>(n), pos);
  }
  void Restyle(uint32_t pos, uint32_t n, const StyleRecord& st) {
    edit.EnsureLayout(pos + n);
    uint32_t first = First(pos), last = edit.m_lines.LineFromPosition(pos + n, 0);
    edit.m_styleRuns.SetStyleRange(pos, n, &st, 0);
    edit.m_nCaret = pos;
    edit.RelayoutAfterEdit(first, last, 0, pos);
  }
  // The lines of the table up to its first estimated one (that a fresh layout does not give
  // as it stands: a unit alone on its line is flagged in exact layout too) equal a fresh
  // layout of the text; returns how many were compared.
  size_t ExpectExactPrefix() {
    std::vector<LineRecord> fresh = LayoutAll();
    const LineRecords& recs = edit.m_lines.m_records;
    size_t i = 0;
    for (; i < recs.size(); ++i) {
      const LineRecord& a = recs[i];
      bool same = i < fresh.size() && a.end == fresh[i].end && a.bottom == fresh[i].bottom &&
                  a.width == fresh[i].width && a.descent == fresh[i].descent && a.flags == fresh[i].flags;
      if ((a.flags & LineEstimated) && !same) break;
      EXPECT_LT(i, fresh.size());
      if (i >= fresh.size()) break;
      const LineRecord& b = fresh[i];
      EXPECT_TRUE(same)
          << "line " << i << ": end " << a.end << "/" << b.end << " bottom " << a.bottom << "/" << b.bottom
          << " width " << a.width << "/" << b.width << " descent " << int(a.descent) << "/" << int(b.descent)
          << " flags " << int(a.flags) << "/" << int(b.flags);
      if (!same) return i;
    }
    for (size_t k = 1; k < recs.size(); ++k) EXPECT_LE(recs[k - 1].end, recs[k].end);
    if (!recs.empty()) {
      EXPECT_LE(recs.back().end, edit.m_nLength);
    }
    return i;
  }
  // Makes every line exact by asking for positions through the whole text.
  void RepairAll() {
    for (int pass = 0; pass < 4; ++pass) {
      for (uint32_t p = 0; p <= edit.m_nLength; p += 500) edit.EnsureLayout(p);
      edit.EnsureLayout(edit.m_nLength);
    }
    // Lines marked further apart than the look-ahead reaches.
    const LineRecords& recs = edit.m_lines.m_records;
    for (size_t i = 0; i < recs.size(); ++i) {
      if (recs[i].flags & LineEstimated) edit.EnsureLayout(edit.m_lines.LineStart(static_cast<uint32_t>(i)));
    }
  }
  // Seeded typing, deletions and style changes; after each the exact lines equal a fresh
  // layout. `largeSize` is the size of the largest style. With `scroll`, a third of the
  // edits come after a jump to a y anywhere in the document, which lays it out by estimate.
  void RandomEdits(uint32_t seed, uint8_t largeSize, size_t units = 3000, int paragraphEvery = 12,
                   const std::vector<std::wstring>& pieces = Pieces(),
                   const std::vector<std::wstring>& typed = Typed(), int32_t imageId = 0, bool scroll = false) {
    std::mt19937 rng(seed);
    SetText(Words(rng, units, paragraphEvery, pieces));
    edit.EnsureLayout(0);
    ExpectExactPrefix();
    StyleRecord styles[4];
    for (auto& s : styles) s.Zero();
    styles[0].flags = StyleBold;
    styles[1].SetSize(14);
    styles[2].flags = StyleTextColor;
    styles[2].textR = 200;
    styles[3].SetSize(largeSize);
    styles[3].flags |= StyleItalic;
    for (int op = 0; op < 150 && !HasFailure(); ++op) {
      uint32_t len = edit.m_nLength;
      std::uniform_int_distribution<uint32_t> at(0, len);
      uint32_t pos = at(rng);
      if (scroll && rng() % 3 == 0) {
        edit.LayoutToY(static_cast<uint32_t>(rng() % (edit.m_lines.GetDocumentHeight() + 1)));
        ExpectExactPrefix();
      }
      switch (rng() % 5) {
        case 0:
        case 1: {
          // An empty string types an image.
          const std::wstring& t = typed[rng() % typed.size()];
          if (imageId && t.empty())
            Insert(pos, L" ", imageId);
          else
            Insert(pos, t);
          break;
        }
        case 2:
        case 3:
          if (pos < len) Delete(pos, std::min<uint32_t>(1 + rng() % 20, len - pos));
          break;
        default:
          if (pos < len) Restyle(pos, std::min<uint32_t>(1 + rng() % 40, len - pos), styles[rng() % 4]);
      }
      ExpectExactPrefix();
    }
    RepairAll();
    EXPECT_EQ(ExpectExactPrefix(), edit.m_lines.m_records.size());
    // Detected links follow the text: every one spans a URL of the text.
    for (const auto& run : edit.m_lines.m_links.GetRuns()) EXPECT_LE(run.start + run.length, edit.m_nLength);
    ExpectLinksOfAFreshLayout();
  }
  // The links the edits left are the URLs that one pass over the text finds.
  void ExpectLinksOfAFreshLayout() {
    std::vector<UrlRange> urls;
    Layout(0, edit.m_nLength, &urls);
    std::set<std::pair<uint32_t, uint32_t>> fresh, kept;
    for (const UrlRange& u : urls) fresh.insert({u.start, u.length});
    for (const auto& run : edit.m_lines.m_links.GetRuns()) kept.insert({run.start, run.length});
    // Named by what differs: the sets themselves are too long to print.
    std::ostringstream differs;
    for (const auto& k : kept)
      if (!fresh.count(k)) differs << " kept {" << k.first << ", " << k.second << "}";
    for (const auto& f : fresh)
      if (!kept.count(f)) differs << " not kept {" << f.first << ", " << f.second << "}";
    EXPECT_EQ(differs.str(), "");
  }
  static std::vector<std::wstring> Pieces() {
    return {L"a",    L"word",      L"layout",       L"xy",   L"\x6211\x4eec", L"(ok)",
            L"end.", L"www.x.org", L"http://a.b/c", L"WWWW", L"\x3002"};
  }
  static std::vector<std::wstring> Typed() {
    return {L"x", L" ", L"\r\n", L"\x6211", L"ab cd", L"http://q.r "};
  }
  static std::wstring Words(std::mt19937& rng, size_t units, int paragraphEvery,
                            const std::vector<std::wstring>& pieces = Pieces()) {
    std::wstring s;
    std::uniform_int_distribution<int> pick(0, static_cast<int>(pieces.size()) - 1), para(0, paragraphEvery);
    while (s.size() < units) {
      s += pieces[pick(rng)];
      s += (paragraphEvery && para(rng) == 0) ? L"\r\n" : L" ";
    }
    return s;
  }
};

TEST_F(IncrementalTest, RandomEditsMatchFreshLayout) { RandomEdits(20261218, 20); }

// Paragraphs longer than 8,192 units (laid out again by the long-paragraph path), in
// mixed sizes: the edits leave the lines of a fresh layout.
TEST_F(IncrementalTest, RandomEditsInLongParagraphsMatchFreshLayout) { RandomEdits(2507, 20, 20000, 0); }

// Complex-script clusters that only partly fit, next to Latin text, carried from line to
// line: incremental layout gives the lines of a fresh one.
TEST_F(IncrementalTest, RandomEditsInComplexScriptMatchFreshLayout) {
  const std::vector<std::wstring> pieces = {
      L"ab",  L"\x0E01\x0E02\x0E03\x0E04\x0E05\x0E06\x0E07\x0E08\x0E09\x0E0A\x0E0B\x0E0C\x0E0D",
      L"word", L"\xAC00\xAC01\xAC02\xAC03\xAC04\xAC05\xAC06\xAC07\xAC08\xAC09\xAC0A",
      L"x",   L"\x0915\x0916\x0917\x0918\x0919\x091A\x091B\x091C\x091D\x091E",
      L"\x0E01\x0E01\x0E01\x0E01\x0E01\x0E01\x0E01\x0E01\x0E01\x0E01\x0E01\x0E01\x0E01\x0E01\x0E01\x0E01\x0E01\x0E01\x0E01\x0E01\x0E01\x0E01\x0E01\x0E01\x0E01\x0E01"};
  RandomEdits(2503, 20, 3000, 12, pieces);
}

// Text of every kind layout treats apart, in paragraphs of up to 10,000 units, in three
// sizes, bold and italic: surrogate pairs and lone surrogates, NUL, TAB, CR and LF alone, letters with
// combining marks, Thai, Arabic with ALEF, Hangul, ideographs, images and links of every
// prefix. Typing puts such units in too, and a deletion may split a pair. In the last two
// runs jumps to any y lay the text out by estimate between the edits.
TEST_F(IncrementalTest, RandomEditsInMixedTextMatchFreshLayout) {
  PutTestImage(data.m_imageTable, 7, 30, 40);
  const std::vector<std::wstring> pieces = {
      L"word", L"\xD83D\xDE00\xD83D\xDE01", L"a\xDC00" L"b", L"\xD800", std::wstring(L"x\0y", 3), L"\t",
      L"e\x0301\x0302", L"\x0E01\x0E34\x0E02\x0E03\x0E48\x0E04\x0E05\x0E06\x0E07\x0E08\x0E09",
      L"\x0628\x0627\x0644\x0639\x0631\x0628\x064A\x0629", L"\xAC00\xAC01\xAC02\xAC03\xAC04\xAC05",
      L"\x6211\x4eec\x3002", L"https://s.t/u?v=1", L"HTTP://A.B", L"www.x.org", L"file://c/d", L"\r", L"\n",
      L"a\x2019" L"b\x2014", L"layout"};
  const std::vector<std::wstring> typed = {
      L"x", L"\r\n", L"\xD83D\xDE00", L"\xDC00", std::wstring(1, L'\0'), L"\x0E01\x0E01\x0E01", L"\x0301",
      L"https://k.l ", L"www.", L"\x6211", L""};
  // Short paragraphs, and one long paragraph that only typed breaks cut.
  std::vector<std::wstring> unbroken;
  for (const std::wstring& p : pieces)
    if (p != L"\r" && p != L"\n") unbroken.push_back(p);
  RandomEdits(2525, 24, 6000, 12, pieces, typed, 7);
  SetArea(170);
  RandomEdits(5010, 24, 10000, 0, unbroken, typed, 7);
  SetArea(40);
  RandomEdits(21000, 24, 30000, 40, pieces, typed, 7, true);
  SetArea(170);
  RandomEdits(25090, 36, 40000, 0, unbroken, typed, 7, true);
}

// In a paragraph of more than 8,192 units, a style change that starts where a line starts
// re-lays every line of the restyled range, and a deletion of a large unit leaves the
// descent a fresh layout gives.
TEST_F(IncrementalTest, RestyleInAParagraphOfMoreThan8192Units) {
  edit.m_nClientWidth = 360;
  edit.m_nClientHeight = 240;
  struct Case {
    size_t units;
    uint32_t line, length;  // the restyle starts at the start of the line
    bool bold;
  };
  const Case cases[] = {{18000, 20, 18, false}, {20000, 3, 1, true}, {18000, 60, 400, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.units << " units, line " << c.line << " + " << c.length);
    std::mt19937 rng(static_cast<uint32_t>(c.units + c.line));
    SetText(Words(rng, c.units, 0));
    ASSERT_GT(edit.m_nLength, 8192u);
    edit.EnsureLayout(edit.m_nLength);
    RepairAll();
    edit.EnsureLayout(0);
    ASSERT_EQ(ExpectExactPrefix(), edit.m_lines.m_records.size());
    const uint32_t pos = edit.m_lines.LineStart(c.line);
    StyleRecord st;
    st.Zero();
    if (c.bold)
      st.flags = StyleBold;
    else
      st.SetSize(20);
    Restyle(pos, c.length, st);
    EXPECT_EQ(ExpectExactPrefix(), edit.m_lines.m_records.size());
    Delete(pos + c.length / 2, 1);
    EXPECT_EQ(ExpectExactPrefix(), edit.m_lines.m_records.size());
    RepairAll();
    EXPECT_EQ(ExpectExactPrefix(), edit.m_lines.m_records.size());
  }
}

// Marks of which not one fits after the units before them: the line ends before them (at
// the opportunity after the ideograph, or cut in a word) and the next line begins with the
// room they overflowed, then holds them. Laid out again from that line's start, or after an
// edit on it, the lines are those of one pass.
TEST_F(IncrementalTest, MarksThatDoNotFitAtALineEnd) {
  Ref ref(Face().c_str());
  const std::wstring marks = L"\x0301\x0302";
  ASSERT_GT(ref.Width(marks.substr(0, 1)), 2);  // the marks take room of their own
  const std::pair<std::wstring, const char*> cases[] = {{L"ab \x6211", "at an opportunity"}, {L"abcd", "cut"}};
  for (const auto& c : cases) {
    const std::wstring& before = c.first;
    SetText(before);
    SetArea(1000);
    const int32_t width = LayoutAll()[0].width;
    for (int32_t spare = 0; spare < 2; ++spare) {
      SCOPED_TRACE(testing::Message() << c.second << ", spare " << spare);
      SetText(before + marks + L" ef gh ij kl");
      SetArea(width + 1 + spare);
      edit.EnsureLayout(edit.m_nLength);
      ASSERT_EQ(ExpectExactPrefix(), edit.m_lines.m_records.size());
      ASSERT_EQ(edit.m_lines.LineStart(1), 4u) << "the first line ends before the marks";
      edit.RelayoutLines(1, 2, 0);
      EXPECT_EQ(ExpectExactPrefix(), edit.m_lines.m_records.size());
      Insert(edit.m_lines.LineEnd(edit.m_lines.m_records, 1) - 1, L"x");
      EXPECT_EQ(ExpectExactPrefix(), edit.m_lines.m_records.size());
    }
  }
}

// A lone low surrogate at a line start: laid out again from there and around it, the table
// holds the lines of a fresh layout and no empty record.
TEST_F(IncrementalTest, LoneLowSurrogateAtALineStart) {
  SetText(L"\xDC00  \xD800  x \xDC00  \xD800  x yy");
  SetArea(Ref(Face().c_str()).Width(L"ab") + 3);
  edit.EnsureLayout(0);
  EXPECT_EQ(ExpectExactPrefix(), edit.m_lines.m_records.size());
  Insert(edit.m_nLength, L" z");
  Insert(0, L"\xDC00");
  EXPECT_EQ(ExpectExactPrefix(), edit.m_lines.m_records.size());
  edit.RelayoutLines(1, 3, 0);
  EXPECT_EQ(ExpectExactPrefix(), edit.m_lines.m_records.size());
}

// In a control a few letters wide, units carried to the next line, units alone on their
// line and cut words meet at almost every line end.
TEST_F(IncrementalTest, RandomEditsInANarrowControlMatchFreshLayout) {
  const std::pair<const wchar_t*, uint32_t> runs[] = {{L"abcd", 4242}, {L"ab", 2}};
  for (const auto& run : runs) {
    SetArea(Ref(Face().c_str()).Width(run.first));
    RandomEdits(run.second, 48);
  }
}

TEST_F(IncrementalTest, EstimatedLinesBecomeExactOnDemand) {
  std::mt19937 rng(7);
  SetText(Words(rng, 120000, 40));
  SetFace(L"DejaVu Sans");  // proportional: estimate mode guesses widths
  const uint32_t len = edit.m_nLength;
  edit.EnsureLayout(90000);
  const LineRecords& recs = edit.m_lines.m_records;
  size_t estimated = 0;
  for (const LineRecord& r : recs) estimated += (r.flags & LineEstimated) ? 1 : 0;
  EXPECT_GT(estimated, 0u);
  EXPECT_GT(edit.m_lines.LastLineEnd(), 90000u);
  EXPECT_LT(edit.m_lines.LastLineEnd(), len);
  uint32_t d = edit.m_lines.LineFromPosition(90000, 0);
  EXPECT_FALSE(recs[d].flags & LineEstimated);
  // The exact stretch before the position is one batch at most, after it four client heights.
  EXPECT_TRUE(recs[edit.m_lines.LineFromPosition(90000 - edit.m_lines.GetLayoutBatch() - 2000, 0)].flags &
              LineEstimated);
  EXPECT_GE(edit.m_lines.LastLineBottom(), edit.m_lines.LineTop(d) + 4u * edit.m_nClientHeight);

  // By position: the line there turns exact.
  edit.EnsureLayout(30000);
  d = edit.m_lines.LineFromPosition(30000, 0);
  EXPECT_FALSE(recs[d].flags & LineEstimated);
  // By y: the line there turns exact.
  uint32_t y = recs[edit.m_lines.LineFromPosition(60000, 0)].bottom;
  edit.LayoutToY(y);
  EXPECT_FALSE(recs[edit.m_lines.LineFromY(y)].flags & LineEstimated);
  // To the end by y: the table reaches the text end.
  for (int i = 0; i < 50 && !edit.m_lines.IsLayoutComplete(); ++i) edit.LayoutToY(edit.m_lines.LastLineBottom());
  EXPECT_EQ(edit.m_lines.IsLayoutComplete(), 1);
  RepairAll();
  EXPECT_EQ(ExpectExactPrefix(), recs.size());
}

// A keystroke in the middle of a long paragraph re-lays a few lines, not the paragraph, and
// leaves the same lines as a fresh layout.
TEST_F(IncrementalTest, TypingInALongParagraph) {
  std::mt19937 rng(11);
  SetText(Words(rng, 60000, 0));
  edit.EnsureLayout(edit.m_nLength);
  RepairAll();
  ASSERT_EQ(ExpectExactPrefix(), edit.m_lines.m_records.size());
  Insert(30000, L"x");
  Insert(30001, L" ");
  Delete(10000, 3);
  EXPECT_EQ(ExpectExactPrefix(), edit.m_lines.m_records.size());
}

// A paragraph longer than the first try of a keystroke's re-layout but within two batches,
// laid out whole or only up to the look-ahead of the edit: keystrokes and deletions that
// meet the old lines again, and ones that do not before the end of what is laid out, leave
// the lines of a fresh layout.
TEST_F(IncrementalTest, EditsInAParagraphOfLessThanTwoBatches) {
  for (int whole = 0; whole < 2; ++whole) {
    SCOPED_TRACE(whole ? "laid out whole" : "laid out up to the look-ahead");
    std::mt19937 rng(29);
    SetText(Words(rng, 15000, 0));
    ASSERT_LE(edit.m_nLength, 2 * edit.m_lines.GetLayoutBatch());
    if (whole) {
      edit.EnsureLayout(edit.m_nLength);
      RepairAll();
    } else {
      edit.EnsureLayout(3000);
      ASSERT_LT(edit.m_lines.LastLineEnd(), edit.m_nLength);
    }
    Insert(3000, L"x");
    Insert(3001, L" ");
    Insert(2000, L"a much longer word than any line ends with ");
    Delete(2500, 7);
    const uint32_t end = edit.m_lines.LastLineEnd();
    Insert(end > 40 ? end - 40 : 0, L"yy ");
    const size_t prefix = ExpectExactPrefix();
    EXPECT_EQ(prefix, edit.m_lines.m_records.size());
    RepairAll();
    EXPECT_EQ(ExpectExactPrefix(), edit.m_lines.m_records.size());
  }
}

// Lines of equal words with the same slack: a character typed early pushes a word into
// every following line. The keystroke re-lays about a batch, marks where it stopped, and
// the rest is laid out again when it is reached.
TEST_F(IncrementalTest, TypingThatShiftsEveryLaterLine) {
  std::wstring t;
  for (int i = 0; i < 12000; ++i) t += L"abcd ";
  SetText(t);
  SetArea(8 * Ref(Face().c_str()).Width(L"abcd ") + 1);  // eight words and no room to spare
  edit.EnsureLayout(edit.m_nLength);
  RepairAll();
  const LineRecords& recs = edit.m_lines.m_records;
  ASSERT_EQ(ExpectExactPrefix(), recs.size());
  Insert(1000, L"x");
  size_t estimated = 0;
  for (const LineRecord& r : recs) estimated += (r.flags & LineEstimated) ? 1 : 0;
  EXPECT_GE(estimated, 1u);
  size_t exact = ExpectExactPrefix();
  EXPECT_GT(recs[exact].end, 1000u + edit.m_lines.GetLayoutBatch() / 2);
  ASSERT_LT(exact, recs.size());
  EXPECT_LT(recs[exact].end, 60000u);
  RepairAll();
  EXPECT_EQ(ExpectExactPrefix(), recs.size());
}

// Units alone on their lines because they do not fit carry the estimate flag in exact
// layout too; walking over them must still finish.
TEST_F(IncrementalTest, OneUnitLinesAlwaysMakeProgress) {
  edit.m_nClientWidth = 1;
  ASSERT_EQ(edit.GetTextAreaWidth(), 1);
  std::wstring t;
  for (int i = 0; i < 400; ++i) t += (i % 5 == 4) ? L" " : L"\x6211";
  SetText(t);
  StyleRecord big;
  big.Zero();
  big.SetSize(36);
  edit.m_styleRuns.SetStyleRange(0, 200, &big, 0);
  PutTestImage(data.m_imageTable, 1, 40, 30);
  for (uint32_t p = 4; p < 400; p += 10) edit.m_objectRuns.SetObjectRange(p, 1, 0x1001, 1, 1);
  edit.EnsureLayout(0);
  edit.EnsureLayout(0);
  edit.EnsureLayout(150);
  edit.LayoutToY(0);
  edit.LayoutToY(edit.m_lines.LastLineBottom() / 2);
  for (int i = 0; i < 200 && !edit.m_lines.IsLayoutComplete(); ++i) edit.EnsureLayout(edit.m_nLength);
  ASSERT_EQ(edit.m_lines.IsLayoutComplete(), 1);
  const LineRecords& recs = edit.m_lines.m_records;
  ASSERT_EQ(recs.size(), 401u);  // and the empty line at the end
  EXPECT_EQ(recs[400].end, 400u);
  for (uint32_t i = 0; i < 400; ++i) {
    EXPECT_EQ(recs[i].end, i + 1);
    EXPECT_TRUE(recs[i].flags & LineWrapped);
  }
  EXPECT_TRUE(recs[4].flags & LineHasObject);
  EXPECT_TRUE(recs[0].flags & LineEstimated);
  edit.EnsureLayout(200);
  edit.LayoutToY(recs[300].bottom);
  EXPECT_EQ(recs.size(), 401u);
}

// A unit that does not fit is carried to the next line and placed there without a further
// test, whether the line before was cut in a word or broken at an opportunity. Laying out
// again from the start of that next line must place it the same way.
TEST_F(IncrementalTest, RelaidLineKeepsTheCarriedUnit) {
  struct Case {
    const wchar_t* text;
    uint32_t big;  // the unit set in a large size
    const wchar_t* before;  // what fits on the first line before it
  };
  const Case cases[] = {
      {L"abcde fg hi jk", 2, L"ab"},                  // a word cut by the width
      {L"a \x6211\x3002 xy zw uv", 3, L"a \x6211"},  // broken before the ideograph
  };
  for (const Case& c : cases) {
    SetText(c.text);
    StyleRecord big;
    big.Zero();
    big.SetSize(48);
    edit.m_styleRuns.SetStyleRange(c.big, 1, &big, 0);
    SetArea(Ref(Face().c_str()).Width(c.before) + 2);
    edit.EnsureLayout(0);
    ASSERT_TRUE(edit.m_lines.IsLayoutComplete());
    ASSERT_GE(edit.m_lines.LineCount(), 4u);
    ASSERT_EQ(ExpectExactPrefix(), edit.m_lines.LineCount());
    edit.RelayoutLines(1, 3, 0);
    EXPECT_EQ(ExpectExactPrefix(), edit.m_lines.LineCount()) << c.big;
  }
}

// A colour change re-lays its paragraph and leaves the records after it as they were;
// joining two paragraphs re-lays both.
TEST_F(IncrementalTest, StyleChangeAndJoinedParagraphs) {
  std::mt19937 rng(3);
  SetText(Words(rng, 4000, 10));
  edit.EnsureLayout(edit.m_nLength);
  std::vector<LineRecord> before = edit.m_lines.m_records.ToVector();
  StyleRecord red;
  red.Zero();
  red.flags = StyleTextColor;
  red.textR = 255;
  Restyle(100, 30, red);
  const LineRecords& recs = edit.m_lines.m_records;
  ASSERT_EQ(recs.size(), before.size());
  for (size_t i = 0; i < recs.size(); ++i) {
    const LineRecord r = recs[i];
    EXPECT_EQ(std::memcmp(&r, &before[i], sizeof(LineRecord)), 0) << i;
  }
  uint32_t line = 0;
  while (line < recs.size() && !(recs[line].flags & LineParagraphEnd)) ++line;
  ASSERT_LT(line + 1, recs.size());
  Delete(recs[line].end - 2, 2);  // the CR LF
  ExpectExactPrefix();
  EXPECT_EQ(ExpectExactPrefix(), recs.size());
}

// Far below the table, y is reached through estimated lines only when more than a batch of
// text is left.
TEST_F(IncrementalTest, LayoutToYEstimatesOnlyLongRemainders) {
  std::mt19937 rng(5);
  SetText(Words(rng, 9000, 30));
  SetFace(L"DejaVu Sans");
  edit.LayoutToY(100000);
  for (const LineRecord& r : edit.m_lines.m_records) EXPECT_FALSE(r.flags & LineEstimated);
  SetText(Words(rng, 200000, 30));
  SetFace(L"DejaVu Sans");
  edit.LayoutToY(60000);
  size_t estimated = 0;
  for (const LineRecord& r : edit.m_lines.m_records) estimated += (r.flags & LineEstimated) ? 1 : 0;
  EXPECT_GT(estimated, 0u);
  EXPECT_GE(edit.m_lines.LastLineBottom(), 60000u);
  EXPECT_FALSE(edit.m_lines.m_records[edit.m_lines.LineFromY(60000)].flags & LineEstimated);
}

TEST_F(IncrementalTest, EmptyingTheTextLeavesNoLinks) {
  SetText(L"see http://a.b/c and www.d.e");
  edit.EnsureLayout(0);
  edit.RelayoutAfterEdit(0, 0, 0, 0);
  Insert(0, L"x");
  EXPECT_EQ(edit.m_lines.m_links.GetRuns().size(), 2u);
  Delete(0, edit.m_nLength);
  EXPECT_TRUE(edit.m_lines.m_links.GetRuns().empty());
  EXPECT_EQ(edit.m_lines.LineCount(), 0u);
  Insert(0, L"www.q");
  ASSERT_EQ(edit.m_lines.m_links.GetRuns().size(), 1u);
  EXPECT_EQ(edit.m_lines.m_links.GetRuns()[0].length, 5u);
}

// Typing inside a detected URL finds it again over its new extent, also when the edited
// paragraph starts inside it.
TEST_F(IncrementalTest, TypingInsideAUrl) {
  SetArea(60);
  SetText(L"go http://abcdefghijklmnop.q/r now");
  edit.EnsureLayout(0);
  Insert(20, L"z");
  std::vector<LinkRunList::RunView> runs = edit.m_lines.m_links.GetRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].start, 3u);
  EXPECT_EQ(runs[0].length, 28u);
  ExpectExactPrefix();
}

// A URL whose first letter was carried to a new line because the width ran out inside
// the leading blanks is found again when that line is laid out anew.
TEST_F(IncrementalTest, UrlAtTheStartOfACutLine) {
  SetText(L"      http://abcdefghij more");
  SetArea(Ref(Face().c_str()).Width(L"      ") + 1);
  edit.EnsureLayout(0);
  ASSERT_EQ(edit.m_lines.m_records[0].end, 6u);
  std::vector<LinkRunList::RunView> runs = edit.m_lines.m_links.GetRuns();
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].start, 6u);
  uint32_t pos = edit.m_lines.m_records[2].end - 1;  // inside the line after the URL's first
  ASSERT_GT(pos, edit.m_lines.m_records[1].end);
  ASSERT_GT(pos, 13u);  // after the prefix
  ASSERT_LT(pos, 23u);
  Insert(pos, L"z");
  ASSERT_EQ(edit.m_lines.LineStart(First(pos)), 6u);
  runs = edit.m_lines.m_links.GetRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].start, 6u);
  EXPECT_EQ(runs[0].length, 18u);
  ExpectExactPrefix();
}

// The empty line after a final hard break takes the height of the font in use at the
// break, also when the table reached the break first and that line is laid out on its own.
TEST_F(IncrementalTest, EmptyLastLineAfterALargeBreak) {
  SetText(L"ab\r\n");
  StyleRecord big;
  big.Zero();
  big.SetSize(36);
  edit.m_styleRuns.SetStyleRange(0, 4, &big, 0);
  edit.EnsureLayout(edit.m_nLength);
  ASSERT_EQ(edit.m_lines.LineCount(), 2u);
  EXPECT_EQ(ExpectExactPrefix(), 2u);
}

// The line after a hard break carries the descent of the font in use at the break; a style
// change of the break leaves that line to be laid out again.
TEST_F(IncrementalTest, RestyledBreakReachesTheNextLine) {
  SetText(L"ab\r\ncd ef gh");
  edit.EnsureLayout(0);
  StyleRecord big;
  big.Zero();
  big.SetSize(36);
  Restyle(1, 2, big);  // b and the CR, not the LF
  edit.EnsureLayout(edit.m_nLength);
  EXPECT_EQ(ExpectExactPrefix(), edit.m_lines.LineCount());
}

// A paragraph's last line records the largest descent of its runs, so a style change of
// only its break may leave that record as it was; the line after it, which starts from the
// descent of the break's font, is laid out again all the same.
TEST_F(IncrementalTest, RestyledBreakAfterLargeTextReachesTheNextLine) {
  StyleRecord big, small;
  big.Zero();
  big.SetSize(36);
  small.Zero();
  small.SetSize(9);
  struct Case {
    uint32_t pos, length;
    const StyleRecord* style;
  };
  const Case cases[] = {{2, 2, &big}, {2, 2, &small}, {2, 1, &big}, {1, 3, &big}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pos << " + " << c.length);
    SetText(L"Hx\r\nab cd\r\nef");
    edit.m_styleRuns.SetStyleRange(0, 1, &big, 0);
    edit.EnsureLayout(edit.m_nLength);
    ASSERT_EQ(ExpectExactPrefix(), edit.m_lines.LineCount());
    for (const StyleRecord* st : {c.style, static_cast<const StyleRecord*>(&small)}) {
      Restyle(c.pos, c.length, *st);
      ExpectExactPrefix();  // a line that differs is marked
      RepairAll();
      EXPECT_EQ(ExpectExactPrefix(), edit.m_lines.LineCount());
    }
  }
}

// Typing at the end through the control's own keystroke, which re-lays from the caret's
// line: after a final hard break, or after a unit alone on its line, that is the empty
// line at the text end, and the pass that starts there begins as one pass over the whole
// text does after that line. Also after an image or a blank that share their line, and
// with keys that join the unit before the caret into one character (an LF after a lone
// CR, Enter after a lone LF, a low surrogate after a high one), there and inside the text;
// the undo and redo of the keys leave the lines of a fresh layout too.
TEST_F(IncrementalTest, TypingAtTheEndMatchesFreshLayout) {
  PutTestImage(data.m_imageTable, 1, 40, 30);
  struct Case {
    const char* name;
    const wchar_t* text;
    bool image;     // an image is inserted after the text
    int32_t area;   // 0 for the control's own width
    uint8_t size;   // the size of the text, 0 for the default
    uint32_t back;  // the caret stands this many units before the end
  };
  const Case cases[] = {
      {"CR LF", L"a\r\n", false, 0, 0, 0},
      {"lines with links, each ending with CR LF",
       L"Line with www.example.com/1 in it.\r\nLine with www.example.com/2 in it.\r\n", false, 0, 0, 0},
      {"LF", L"a\n", false, 0, 0, 0},
      {"CR", L"a\r", false, 0, 0, 0},
      {"CR LF in a large size", L"ab\r\n", false, 0, 36, 0},
      {"image", L"a", true, 0, 0, 0},
      {"image alone on its line", L"a\r\n", true, 20, 0, 0},
      {"blank", L"a ", false, 0, 0, 0},
      {"blank alone on its line", L"a ", false, 1, 0, 0},
      {"high surrogate alone on its line", L"a\xD83D", false, 1, 0, 0},
      {"LF inside the text", L"a\nb", false, 0, 0, 1},
      {"CR inside the text", L"a\rb", false, 0, 0, 1},
  };
  const wchar_t keys[] = {L'x', L' ', L'\t', L'\x6211', L'\r', L'\n', L'\xDE00'};
  for (const Case& c : cases) {
    for (wchar_t key : keys) {
      SCOPED_TRACE(testing::Message() << c.name << ", key " << int(key));
      edit.m_nClientWidth = 300;
      if (c.area) SetArea(c.area);
      SetText(c.text);
      if (c.size) {
        StyleRecord st;
        st.Zero();
        st.SetSize(c.size);
        edit.m_styleRuns.SetStyleRange(0, edit.m_nLength, &st, 0);
      }
      edit.EnsureLayout(edit.m_nLength);
      edit.SetSelection(edit.m_nLength - c.back, 0, 0);
      if (c.image) {
        ASSERT_EQ(edit.InsertImage(1), 1);
      }
      ASSERT_EQ(ExpectExactPrefix(), edit.m_lines.LineCount());
      for (int i = 0; i < 2; ++i) {
        edit.SendMessage(WM_CHAR, key, 1);
        EXPECT_EQ(ExpectExactPrefix(), edit.m_lines.LineCount()) << "key " << i;
      }
      edit.Undo();
      EXPECT_EQ(ExpectExactPrefix(), edit.m_lines.LineCount()) << "undone";
      edit.Redo();
      EXPECT_EQ(ExpectExactPrefix(), edit.m_lines.LineCount()) << "redone";
    }
  }
}

// A position between CR and LF does not split the pair into two line ends.
TEST_F(IncrementalTest, PositionInsideALineBreakPair) {
  SetText(L"ab\r\ncd\n\ref");
  edit.EnsureLayout(3);
  edit.EnsureLayout(edit.m_nLength);
  EXPECT_EQ(ExpectExactPrefix(), edit.m_lines.LineCount());
  EXPECT_EQ(edit.m_lines.LineCount(), 3u);
  std::vector<LineRecord> part = Layout(4, 3);  // ends between LF and CR
  ASSERT_EQ(part.size(), 2u);
  EXPECT_EQ(part[0].end, 8u);
  EXPECT_EQ(part[1].end, 8u);
}

}  // namespace
