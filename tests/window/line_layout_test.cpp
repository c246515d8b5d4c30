#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "LayoutFixture.h"
#include "LayoutSupport.h"

namespace {

class LineLayoutTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    Make(0x201);
  }
  int32_t W() { return Ref(Face().c_str()).Width(L"W"); }
  int32_t Space() { return Ref(Face().c_str()).Width(L" "); }
  uint32_t Pitch() { return static_cast<uint32_t>(edit.m_nLineHeight) + edit.m_nLineSpacing; }
};

struct BreakCase {
  uint32_t options;
  const wchar_t* text;
  std::vector<uint32_t> ends;
  std::vector<uint8_t> flags;
};

TEST_F(LineLayoutTest, HardBreaks) {
  const BreakCase cases[] = {
      {1, L"ab\r\ncd", {4, 6}, {LineParagraphEnd | LineHasBreak, LineHasBreak}},
      {1, L"ab\r\n", {4, 4}, {LineParagraphEnd | LineHasBreak, 0}},
      {1, L"ab\n\rcd", {4, 6}, {LineParagraphEnd | LineHasBreak, LineHasBreak}},
      {1, L"ab\r\rcd", {3, 4, 6}, {LineParagraphEnd | LineHasBreak, LineParagraphEnd, LineHasBreak}},
      {1, L"ab\n\ncd", {3, 4, 6}, {LineParagraphEnd | LineHasBreak, LineParagraphEnd, LineHasBreak}},
      {1, L"\r\n\r\n", {2, 4, 4}, {LineParagraphEnd, LineParagraphEnd, 0}},
      {0, L"ab\r\ncd", {6}, {LineHasBreak}},
  };
  for (const BreakCase& c : cases) {
    edit.m_dwOptions = c.options;
    SetText(c.text);
    std::vector<LineRecord> lines = LayoutAll();
    ASSERT_EQ(lines.size(), c.ends.size()) << c.text;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].end, c.ends[i]) << c.text << " line " << i;
      EXPECT_EQ(lines[i].flags, c.flags[i]) << c.text << " line " << i;
      EXPECT_EQ(lines[i].bottom, (i + 1) * Pitch()) << c.text << " line " << i;
    }
  }
  // Without multi-line a CR LF is one blank as wide as a space.
  edit.m_dwOptions = 0;
  SetText(L"ab\r\ncd");
  EXPECT_EQ(LayoutAll()[0].width, 4 * W() + Space());
  // A range that ends after CR, LF is laid out up to the break and an empty line.
  edit.m_dwOptions = 1;
  SetText(L"ab\r\ncd");
  std::vector<LineRecord> part = Layout(0, 4);
  ASSERT_EQ(part.size(), 2u);
  EXPECT_EQ(part[0].end, 4u);
  EXPECT_EQ(part[1].end, 4u);
}

// Where the first line of a text ends when its last unit does not fit.
TEST_F(LineLayoutTest, BreakOpportunities) {
  struct Case {
    const wchar_t* text;
    uint32_t firstEnd;
    bool wrapped;
  };
  const Case cases[] = {
      {L"ab (cd", 3, true},               // before an opener
      {L"ab c\x3002", 3, true},           // never before a closer
      {L"ab cd", 3, true},                // before a word after a blank
      {L"(ab", 2, false},                 // never after an opener
      {L"  ab", 3, false},                // leading blanks stay with the first word
      {L"\x6211\x4eec\x597d", 2, false},  // no opportunity inside a run of ideographs
      {L"ab\x6211", 2, true},             // between letters and an ideograph
      {L"\x6211\xD840\xDC00", 1, false},  // ideograph and a surrogate pair: none
      {L"ab-cd", 4, false},               // letters and other Latin: none
  };
  Ref ref(Face().c_str());
  for (const Case& c : cases) {
    std::wstring t = c.text;
    SetText(t);
    // The area is just too narrow for the last unit: the width of everything before it,
    // measured unit by unit as layout does, plus one pixel.
    std::vector<LineRecord> wide = LayoutAll();
    ASSERT_EQ(wide.size(), 1u) << t;
    std::wstring last = t.substr(t.size() - ((t.size() >= 2 && t[t.size() - 1] >= 0xDC00 && t[t.size() - 1] <= 0xDFFF) ? 2 : 1));
    int32_t lastWidth = (last[0] >= 0x3000 && last.size() == 1) ? ref.Width(L"\x6211") : ref.Width(last);
    SetArea(wide[0].width - lastWidth + 1);
    std::vector<LineRecord> lines = LayoutAll();
    ASSERT_GE(lines.size(), 2u) << t;
    EXPECT_EQ(lines[0].end, c.firstEnd) << t;
    EXPECT_EQ((lines[0].flags & LineWrapped) != 0, c.wrapped) << t;
    SetArea(400);
  }
}

TEST_F(LineLayoutTest, WidthsFollowTheFont) {
  Ref ref(Face().c_str());
  // Ideographs and CJK closers take the ideograph's width, a surrogate pair its own.
  SetText(L"\x6211\x4eec\x3002");
  EXPECT_EQ(LayoutAll()[0].width, 3 * ref.Width(L"\x6211"));
  SetText(L"\xD840\xDC00");
  EXPECT_EQ(LayoutAll()[0].width, ref.Width(L"\xD840\xDC00"));
  // A blank is a space wide in layout too, also in a proportional face; a TAB is two.
  SetText(L"ii ii\tW");
  SetFace(L"DejaVu Sans");
  Ref prop(L"DejaVu Sans");
  ASSERT_NE(prop.Width(L"i"), prop.Width(L"W"));
  EXPECT_EQ(LayoutAll()[0].width, 4 * prop.Width(L"i") + 3 * prop.Width(L" ") + prop.Width(L"W"));
  // U+0000 from a file is measured as a blank, never left unmeasured.
  SetText(std::wstring(L"a\0b", 3));
  EXPECT_EQ(LayoutAll()[0].width, 2 * ref.Width(L"W") + ref.Width(L" "));
}

TEST_F(LineLayoutTest, LoneSurrogates) {
  // A lone high surrogate takes neither the CR nor the LF after it.
  SetText(L"a\xD800\r\nb");
  std::vector<LineRecord> lines = LayoutAll();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].end, 4u);
  EXPECT_TRUE(lines[0].flags & LineParagraphEnd);
  // ...nor an object.
  SetText(L"a\xD800 b");
  edit.m_objectRuns.SetObjectRange(2, 1, 0x1001, 3, 1);
  PutTestImage(data.m_imageTable, 3, 37, 5);
  EXPECT_EQ(LayoutAll()[0].width,
            W() + Ref(Face().c_str()).Width(L"\xD800") + 37 + W());
  // At the end of the text it reads nothing past it.
  SetText(L"ab\xD800");
  lines = LayoutAll();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].end, 3u);
  // A low surrogate alone has no width.
  SetText(L"a\xDC00" L"b");
  EXPECT_EQ(LayoutAll()[0].width, 2 * W());
}

TEST_F(LineLayoutTest, WidthCutWordsAndUnitsAlone) {
  SetText(L"abcdefghij");
  SetArea(W() * 7 / 2);
  std::vector<LineRecord> lines = LayoutAll();
  ASSERT_EQ(lines.size(), 4u);
  const uint32_t ends[] = {3, 6, 9, 10};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[i].end, ends[i]);
    EXPECT_FALSE(lines[i].flags & LineWrapped);
  }
  EXPECT_EQ(lines[0].width, 3 * W());
  // An area of one pixel: every unit alone on its line.
  SetArea(1);
  lines = LayoutAll();
  ASSERT_EQ(lines.size(), 11u);
  for (uint32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(lines[i].end, i + 1);
    EXPECT_EQ(lines[i].flags, LineWrapped);
  }
}

// An accented letter is fitted into the room left on its line with the marks after it, as
// one cluster; where it does not fit, the line ends before it. Laid out twice, the second
// time with every width known.
TEST_F(LineLayoutTest, AccentedLettersCutWhereTheirExtentsSay) {
  const std::wstring letters = L"\xE9\xE0\xE7\xF4\xEF\xF9\xC9\xC0\xE2\xFC";
  // Each accented letter followed by a plain one: a word without a break opportunity in
  // which every accented letter is fitted alone.
  std::wstring word;
  for (int i = 0; i < 7; ++i)
    for (wchar_t u : letters) {
      ASSERT_TRUE(kxlayout::IsMarkUnit(u));
      // Letters and other Latin (classes 6 and 7) give no opportunity between them.
      const uint8_t c = data.m_charClasses.GetCharClass(u);
      ASSERT_TRUE(c == 6 || c == 7) << int(c);
      ASSERT_EQ(data.m_charClasses.GetCharClass('x'), 6);
      word += u;
      word += i & 1 ? L'm' : L'x';
    }
  SetText(word);
  SetFace(L"DejaVu Sans");
  Ref ref(L"DejaVu Sans");
  int32_t widest = 0;
  for (wchar_t u : word) widest = std::max(widest, ref.Width(std::wstring(1, u)));
  for (int32_t area = widest + 1; area < 9 * widest; area += 3) {
    SetArea(area);
    std::vector<uint32_t> ends;
    std::vector<int32_t> widths;
    int32_t w = 0;
    for (uint32_t a = 0, lineStart = 0; a < word.size();) {
      const int32_t unit = ref.Width(word.substr(a, 1)), room = area - w;
      uint32_t n = 1;
      int32_t uw = unit;
      if (kxlayout::IsMarkUnit(word[a]) && unit > room) {
        // Not even the letter fits: it takes no unit but the room and one pixel, which ends
        // the line; the next line starts that wide and meets the letter again.
        n = a == lineStart ? 1 : 0;
        uw = room + 1;
      }
      if (w + uw >= area) {
        if (a == lineStart) {  // alone on its line
          a += n;
          ends.push_back(a);
          widths.push_back(w + uw);
          w = 0;
          lineStart = a;
          continue;
        }
        ends.push_back(a);
        widths.push_back(w);
        w = 0;
        lineStart = a;
      }
      w += uw;
      a += n;
    }
    ends.push_back(static_cast<uint32_t>(word.size()));
    widths.push_back(w);
    for (int pass = 0; pass < 2; ++pass) {
      const std::vector<LineRecord> lines = LayoutAll();
      ASSERT_EQ(lines.size(), ends.size()) << "area " << area << " pass " << pass;
      for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].end, ends[i]) << "area " << area << " pass " << pass << " line " << i;
        EXPECT_EQ(lines[i].width, widths[i]) << "area " << area << " pass " << pass << " line " << i;
      }
      if (HasFailure()) return;
    }
  }
}

TEST_F(LineLayoutTest, InlineImageSize) {
  PutTestImage(data.m_imageTable, 7, 50, 60);
  SetText(L"ab cd");
  edit.m_objectRuns.SetObjectRange(2, 1, 0x1001, 7, 1);
  std::vector<LineRecord> lines = LayoutAll();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].width, 4 * W() + 50);
  EXPECT_EQ(lines[0].bottom, std::max<uint32_t>(Pitch(), 60 + edit.m_nLineSpacing));
  EXPECT_TRUE(lines[0].flags & LineHasObject);
  // Wider than the area at a line start: alone, flagged; after other units it ends their
  // line first.
  PutTestImage(data.m_imageTable, 7, 500, 20);
  SetArea(200);
  SetText(L" cd");
  edit.m_objectRuns.SetObjectRange(0, 1, 0x1001, 7, 1);
  lines = LayoutAll();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].end, 1u);
  EXPECT_EQ(lines[0].flags, LineWrapped | LineEstimated | LineHasObject);
  EXPECT_EQ(lines[0].width, 500);
  SetText(L"ab ");
  edit.m_objectRuns.SetObjectRange(2, 1, 0x1001, 7, 1);
  lines = LayoutAll();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].end, 2u);
  EXPECT_EQ(lines[1].end, 3u);
  EXPECT_EQ(lines[1].width, 500);
  EXPECT_TRUE(lines[1].flags & LineHasObject);
}

TEST_F(LineLayoutTest, UrlDetection) {
  struct Case {
    const wchar_t* text;
    std::vector<std::pair<uint32_t, uint32_t>> urls;
  };
  const Case cases[] = {
      {L" http://ab.cd/e?f=1,", {{1, 18}}},
      {L"x www.a", {{2, 5}}},
      {L"http:// x", {{0, 7}}},
      {L"http://\r\nx", {}},
      {L"ahttp://b", {}},
      {L"FiLe://x y", {{0, 8}}},
      {L"see HTTP://a-b~c#d&e=f;x file://g", {{4, 18}, {25, 8}}},
      {L"(www.x%20y)", {{1, 9}}},
      {L"wwwx.y http:/x", {}},
      {L"go https://ab.cd/e?f now", {{3, 17}}},
      {L"HtTpS://x y", {{0, 9}}},
      {L"https:/x httpsx://y", {}},
  };
  for (const Case& c : cases) {
    SetText(c.text);
    std::vector<UrlRange> urls;
    Layout(0, edit.m_nLength, &urls);
    ASSERT_EQ(urls.size(), c.urls.size()) << c.text;
    for (size_t i = 0; i < urls.size(); ++i) {
      EXPECT_EQ(urls[i].start, c.urls[i].first) << c.text;
      EXPECT_EQ(urls[i].length, c.urls[i].second) << c.text;
    }
  }
  // A URL cut by the range end is completed from the text after it.
  SetText(L"http://abcdefghij k");
  std::vector<UrlRange> urls;
  Layout(0, 10, &urls);
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_EQ(urls[0].length, 17u);
  // A range that starts inside a URL finds it through the units before it.
  Layout(4, 6, &urls);
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_EQ(urls[0].start, 0u);
  EXPECT_EQ(urls[0].length, 17u);
  // A megabyte of URL characters is not one link.
  SetText(L"http://" + std::wstring(5000, L'a'));
  Layout(0, edit.m_nLength, &urls);
  ASSERT_GE(urls.size(), 1u);
  EXPECT_EQ(urls[0].start, 0u);
  EXPECT_EQ(urls[0].length, 2048u);
}

TEST_F(LineLayoutTest, MaxHeightAndEstimates) {
  SetText(L"aa\r\nbb\r\ncc");
  std::vector<LineRecord> out;
  edit.LayoutLines(0, edit.m_nLength, &out, 0, 0, 0, nullptr, nullptr);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].end, 4u);
  // Estimate mode marks lines of proportional text and never measures a unit.
  SetText(L"ii ii");
  SetFace(L"DejaVu Sans");
  out = Layout(0, edit.m_nLength, nullptr, 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].flags & LineEstimated);
  // Empty text and a start past the end lay out nothing.
  SetText(L"");
  EXPECT_TRUE(LayoutAll().empty());
  SetText(L"ab");
  EXPECT_TRUE(Layout(3, 1).empty());
}

// An estimated line that is not marked as estimated is what exact layout gives: whatever
// estimate mode guesses (accented letters, marks, general punctuation, complex scripts,
// surrogate pairs, and with a proportional font the W probe's average width) marks its line,
// and the line it ends when it does not fit, so that they are laid out again exactly when
// they are reached.
TEST_F(LineLayoutTest, UnmarkedEstimatedLinesAreExact) {
  struct Case {
    uint32_t options;
    const wchar_t* text;
  };
  const Case cases[] = {
      {0x201, L"caf\xE9 na\xEFve \xE9t\xE9 l\xE0 "},
      {0x201, L"e\x0301\x0302 u\x0308 "},
      {0x201, L"ab e\x0301\x0302\x0301\x0302\x0301\x0302 "},  // guessed past the last opportunity
      {0x201, L"a\x2019" L"b \x201Cq\x201D \x2014 \x20AC "},
      {0x201, L"\xAC00\xAC01\xAC02 \x0E01\x0E02\x0E03 "},
      {0x201, L"\xD83D\xDE00\xD83D\xDE01 "},
      {0x201, L"),.;:!? "},
      {0x200, L"\r\n \r\n  \n"},
  };
  for (const wchar_t* face : {L"", L"DejaVu Sans"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "face '" << face << "', case " << (&c - cases));
      edit.m_dwOptions = c.options;
      std::wstring t;
      for (int i = 0; i < 12; ++i) t += c.text;
      SetText(t);
      if (*face) SetFace(face);
      SetArea(12 * W());
      const std::vector<LineRecord> exact = LayoutAll(), estimated = Layout(0, edit.m_nLength, nullptr, 1);
      ASSERT_GE(exact.size(), 2u);
      for (size_t i = 0; i < estimated.size() && i < exact.size(); ++i) {
        const LineRecord& e = estimated[i];
        if (e.flags & LineEstimated) break;
        const LineRecord& x = exact[i];
        const bool same = e.end == x.end && e.width == x.width && e.bottom == x.bottom && e.flags == x.flags;
        EXPECT_TRUE(same) << "line " << i << ": end " << e.end << "/" << x.end << " width " << e.width << "/"
                          << x.width << " flags " << int(e.flags) << "/" << int(x.flags);
        if (!same) break;
      }
    }
  }
}

// A complex-script cluster that only partly fits after other text: the line ends before it
// and the cluster is fitted again into the whole next line, so every full line holds as
// many units as fit.
TEST_F(LineLayoutTest, ClusterCarriedToANewLineFitsItsRoom) {
  struct Case {
    wchar_t unit;
    const wchar_t* before;
  };
  const Case cases[] = {{0x0E01, L"ab "}, {0xAC00, L"ab "}, {0x0915, L"xyz "}};
  Ref ref(Face().c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << int(c.unit));
    const uint32_t head = static_cast<uint32_t>(wcslen(c.before));
    SetText(c.before + std::wstring(120, c.unit));
    const int32_t unit = ref.Width(std::wstring(1, c.unit));
    ASSERT_GT(unit, 0);
    SetArea(unit * 41 / 2);
    const uint32_t perLine = static_cast<uint32_t>((unit * 41 / 2) / unit);
    const std::vector<LineRecord> lines = LayoutAll();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].end, head);
    for (size_t i = 1; i < lines.size(); ++i) {
      const uint32_t held = lines[i].end - lines[i - 1].end;
      if (lines[i].end < edit.m_nLength)
        EXPECT_EQ(held, perLine) << "line " << i;
      else
        EXPECT_LE(held, perLine) << "line " << i;
    }
  }
}

// The line's descent is the largest of its runs', however the line ends: small text after
// large text on a paragraph's last line sits on the same baseline as on a wrapped line.
TEST_F(LineLayoutTest, ParagraphEndLineTakesTheLargestDescent) {
  const int32_t large = Ref(Face().c_str(), 36).Metrics().tmDescent;
  ASSERT_GT(large, Ref(Face().c_str(), 9).Metrics().tmDescent);
  StyleRecord big;
  big.Zero();
  big.SetSize(36);
  const wchar_t* texts[] = {L"Hx\r\nab", L"Hx\nab", L"Hx\rab", L"Hx"};
  for (const wchar_t* t : texts) {
    SetText(t);
    edit.m_styleRuns.SetStyleRange(0, 1, &big, 0);
    const std::vector<LineRecord> lines = LayoutAll();
    ASSERT_FALSE(lines.empty()) << t;
    EXPECT_EQ(lines[0].descent, large) << t;
  }
  // The same pair on a wrapped line.
  SetText(L"Hx ab");
  edit.m_styleRuns.SetStyleRange(0, 1, &big, 0);
  SetArea(Ref(Face().c_str(), 36).Width(L"H") + Ref(Face().c_str()).Width(L"x ab") - 1);
  const std::vector<LineRecord> lines = LayoutAll();
  ASSERT_GE(lines.size(), 2u);
  ASSERT_TRUE(lines[0].flags & LineWrapped);
  EXPECT_EQ(lines[0].descent, large);
}

// A lone low surrogate at a line start moves the line's last break opportunity with it:
// no line record ends where the line began.
TEST_F(LineLayoutTest, LoneLowSurrogateAtALineStartLeavesNoEmptyLine) {
  const std::wstring texts[] = {L"\xDC00  \xD800  x", L"\xDC00\xDC00  \xD800  x  y", L"ab \xDC00  \xD800  x"};
  for (const std::wstring& t : texts) {
    SetText(t);
    SetArea(Ref(Face().c_str()).Width(L"ab") + 3);
    const std::vector<LineRecord> lines = LayoutAll();
    ASSERT_GE(lines.size(), 2u);
    uint32_t start = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_GT(lines[i].end, start) << "line " << i;
      start = lines[i].end;
    }
  }
}

// General punctuation, symbols and arrows are measured as they are drawn; the ideograph's
// width is for ideographs and the CJK closing marks.
TEST_F(LineLayoutTest, GeneralPunctuationIsMeasured) {
  Ref ref(Face().c_str());
  const wchar_t measured[] = {0x2019, 0x201D, 0x2014, 0x20AC, 0x2192, 0x2122, 0x200B, 0x2026, 0x2030};
  bool differs = false;
  for (wchar_t u : measured) {
    const std::wstring one(1, u);
    SetText(L"a" + one + L"b");
    EXPECT_EQ(LayoutAll()[0].width, 2 * W() + ref.Width(one)) << "U+" << std::hex << int(u);
    differs = differs || ref.Width(one) != ref.Width(L"\x6211");
  }
  EXPECT_TRUE(differs);
  const wchar_t ideographWide[] = {0x3002, 0x3001, 0xFF0C, 0x300D};
  for (wchar_t u : ideographWide) {
    SetText(L"a" + std::wstring(1, u) + L"b");
    EXPECT_EQ(LayoutAll()[0].width, 2 * W() + ref.Width(L"\x6211")) << "U+" << std::hex << int(u);
  }
}

// The links found do not depend on where layout passes start and end: one pass over the
// text and any split of it into passes find the same URLs.
TEST_F(LineLayoutTest, LinksDoNotDependOnWherePassesStartAndEnd) {
  auto urlsOf = [&](const std::vector<uint32_t>& cuts) {
    std::set<std::pair<uint32_t, uint32_t>> found;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
      std::vector<UrlRange> urls;
      Layout(cuts[i], cuts[i + 1] - cuts[i], &urls);
      for (const UrlRange& u : urls) found.insert({u.start, u.length});
    }
    return found;
  };
  struct Case {
    const wchar_t* text;
    std::vector<uint32_t> cuts;
  };
  const Case cases[] = {
      {L"www.\nx", {0, 5, 6}},
      {L"www.\nx", {0, 1, 6}},
      {L"http://a/http://b ", {0, 9, 18}},
      {L"http://\r\nq", {0, 3, 10}},
      {L"x http://a\xDC00" L"bc d", {0, 11, 15}},
      {L"https://ab.c/d e", {0, 4, 16}},
  };
  for (const Case& c : cases) {
    SetText(c.text);
    const uint32_t n = edit.m_nLength;
    EXPECT_EQ(urlsOf(c.cuts), urlsOf({0, n})) << c.text;
  }
  std::mt19937 rng(2501);
  static const wchar_t* pieces[] = {L"http://a.b",  L"https://x/y", L"www.",  L"www.q",  L"file://c", L"HTTPS://",
                                    L"h",           L"ttp://",      L":",     L"/",      L" ",        L"\r\n",
                                    L"\n",          L".",           L"x",     L"\xDC00", L"\xD800\xDC00", L"abc",
                                    L"%",           L"?",           L",",     L"\x6211", L"s://",     L"\r"};
  for (int round = 0; round < 200 && !HasFailure(); ++round) {
    std::wstring t;
    const int count = 3 + static_cast<int>(rng() % 12);
    for (int i = 0; i < count; ++i) t += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
    SetText(t);
    const uint32_t n = edit.m_nLength;
    std::vector<uint32_t> cuts = {0, n};
    const int splits = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < splits; ++i) cuts.push_back(static_cast<uint32_t>(rng() % (n + 1)));
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    EXPECT_EQ(urlsOf(cuts), urlsOf({0, n})) << "round " << round;
  }
}

// The widths and fonts the layout keeps from pass to pass (LayoutMeasurer): a pass over
// text whose widths are all known selects no font and makes none, and gives what a control
// that has measured nothing gives.
class LayoutCacheTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    Make(0x201, 500, 300);
  }
  // A second control on the same shared data with the text, styles and default style of
  // the first, laid out for the first time.
  struct Cold {
    CEditColor edit;
    std::vector<LineRecord> lines;
    Cold(HWND parent, CKxGlobalDataManage& data, CEditColor& like, const std::wstring& text) {
      RECT rc = {0, 0, like.m_nClientWidth, like.m_nClientHeight};
      EXPECT_EQ(edit.Create(parent, rc, &data, like.m_dwOptions, 16, -1, 3000), 1);
      edit.m_nClientWidth = like.m_nClientWidth;
      edit.m_nClientHeight = like.m_nClientHeight;
      edit.m_defaultStyle = like.m_defaultStyle;
      edit.m_text.Insert(0, text.data(), static_cast<uint32_t>(text.size()));
      edit.m_nLength = static_cast<uint32_t>(text.size());
      std::vector<SavedStyleRun> runs;
      like.CollectStyleRuns(0, like.m_nLength, runs);
      edit.m_styleRuns.RestoreStyleRange(0, edit.m_nLength, runs.data(), runs.size(), 0);
      edit.LayoutLines(0, edit.m_nLength, &lines, 0, 0xFFFFFFFFu, 0, nullptr, nullptr);
    }
  };
  // A style every 7 units: three faces, four sizes, bold, italic, underline, strike-out.
  void StyleEverySeventhUnit(uint32_t seed) {
    const wchar_t* faces[] = {nullptr, L"DejaVu Sans", L"WenQuanYi Zen Hei"};
    for (uint32_t p = 0, i = seed; p < edit.m_nLength; p += 7, ++i) {
      StyleRecord st;
      st.Zero();
      if (faces[i % 3]) {
        const uint32_t index = data.m_fontNames.FindOrAdd(faces[i % 3]);
        st.flags = StyleFont;
        st.fontHigh = static_cast<uint8_t>(index >> 8);
        st.fontLow = static_cast<uint8_t>(index);
      }
      st.SetSize(9 + 5 * (i % 4));
      st.flags = static_cast<uint16_t>(st.flags | ((i & 1) ? StyleBold : 0) | ((i & 2) ? StyleItalic : 0) |
                                       ((i & 4) ? StyleUnderline : 0) | ((i % 5 == 0) ? StyleStrikeOut : 0));
      edit.m_styleRuns.SetStyleRange(p, std::min<uint32_t>(7, edit.m_nLength - p), &st, 0);
    }
  }
  static void ExpectSameLines(const std::vector<LineRecord>& a, const std::vector<LineRecord>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].end, b[i].end) << "line " << i;
      EXPECT_EQ(a[i].bottom, b[i].bottom) << "line " << i;
      EXPECT_EQ(a[i].width, b[i].width) << "line " << i;
      EXPECT_EQ(a[i].descent, b[i].descent) << "line " << i;
      EXPECT_EQ(a[i].flags, b[i].flags) << "line " << i;
      if (::testing::Test::HasFailure()) return;
    }
  }
  std::wstring Text() {
    std::wstring t;
    // No marks: a unit that takes the marks after it is measured with them every time.
    static const wchar_t* words[] = {L"layout", L"W", L"\x6211\x4EEC", L"\x0416\x0436\x03A9", L"(x)", L"i,", L"\x3002"};
    for (int i = 0; t.size() < 6000; ++i) {
      t += words[(i * 7 + i / 3) % 7];
      t += (i % 23 == 22) ? L"\r\n" : L" ";
    }
    return t;
  }
};

TEST_F(LayoutCacheTest, AWarmPassSelectsNoFontAndMatchesAColdControl) {
  SetText(Text());
  StyleEverySeventhUnit(0);
  const std::vector<LineRecord> first = LayoutAll();
  ASSERT_GT(first.size(), 20u);
  const uint32_t created = CKxWinFontDevice::FontsCreated(), selected = CKxWinFontDevice::FontsSelected();
  const std::vector<LineRecord> again = LayoutAll();
  EXPECT_EQ(CKxWinFontDevice::FontsSelected(), selected);
  EXPECT_EQ(CKxWinFontDevice::FontsCreated(), created);
  ExpectSameLines(again, first);
  // A part laid out from a line start inside the text selects nothing either.
  const std::vector<LineRecord> part = Layout(first[9].end, edit.m_nLength - first[9].end);
  EXPECT_EQ(CKxWinFontDevice::FontsSelected(), selected);
  ASSERT_FALSE(part.empty());
  EXPECT_EQ(part.back().end, edit.m_nLength);

  // Other styles over the same text, in the warm control and in one that measured nothing.
  StyleEverySeventhUnit(1);
  const std::vector<LineRecord> restyled = LayoutAll();
  Cold cold(parent, data, edit, Text());
  ExpectSameLines(restyled, cold.lines);
}

// A new default face and size changes what text outside every style run measures: the
// widths kept are dropped, and the layout is the one a control with that default gives.
TEST_F(LayoutCacheTest, ANewDefaultStyleDropsTheKeptWidths) {
  SetText(Text());
  StyleEverySeventhUnit(0);
  edit.m_styleRuns.ClearStyleRange(0, edit.m_nLength / 2, 0);
  LayoutAll();
  const size_t kept = edit.m_layoutMeasure.widths.size();
  ASSERT_GT(kept, 0u);
  const uint32_t index = data.m_fontNames.FindOrAdd(L"DejaVu Sans");
  edit.m_defaultStyle.flags = static_cast<uint16_t>(edit.m_defaultStyle.flags | StyleFont | StyleBold);
  edit.m_defaultStyle.fontHigh = static_cast<uint8_t>(index >> 8);
  edit.m_defaultStyle.fontLow = static_cast<uint8_t>(index);
  edit.m_defaultStyle.SetSize(17);
  const std::vector<LineRecord> warm = LayoutAll();

  Cold cold(parent, data, edit, Text());
  ExpectSameLines(warm, cold.lines);
  // Only what this pass measured is kept.
  EXPECT_EQ(edit.m_layoutMeasure.widths.size(), cold.edit.m_layoutMeasure.widths.size());
}

// The marks that layout measures with the unit before them, read from a table made once:
// the same for every unit as the platform says of that unit alone.
TEST(LayoutMarks, EveryUnitAsThePlatformTypesIt) {
  uint32_t marks = 0;
  for (uint32_t u = 0; u < 0x10000; ++u) {
    const KxChar unit = static_cast<KxChar>(u);
    WORD type = 0;
    ASSERT_TRUE(GetStringTypeExW(LOCALE_USER_DEFAULT, CT_CTYPE3, &unit, 1, &type));
    const int expected = (type & (C3_DIACRITIC | C3_VOWELMARK)) ? 1 : 0;
    ASSERT_EQ(kxlayout::IsMarkUnit(unit), expected) << "U+" << std::hex << u;
    marks += static_cast<uint32_t>(expected);
  }
  // Combining marks are marks; letters are not.
  EXPECT_EQ(kxlayout::IsMarkUnit(0x0301), 1);
  EXPECT_EQ(kxlayout::IsMarkUnit('a'), 0);
  EXPECT_GT(marks, 100u);
}

}  // namespace

// The real shared data: an inline image takes the size the image table gives it (the
// 300 x 200 resource image is fitted to 100 x 66).
TEST(LineLayoutImages, SizeComesFromTheImageTable) {
  CTestParent parent;
  ASSERT_TRUE(parent.CreateParent(800, 600));
  CKxGlobalDataManage data;
  CEditColor edit;
  RECT rc = {0, 0, 400, 300};
  ASSERT_EQ(edit.Create(parent, rc, &data, 0x201, 16, -1, 3000), 1);
  edit.m_nClientWidth = 400;
  edit.m_nClientHeight = 300;
  int id = data.m_imageTable.AddImageFromResource(L"QUADS", L"KXIMAGE");
  ASSERT_GE(id, 0);
  KxSize size = {0, 0};
  ASSERT_EQ(data.m_imageTable.GetImageSize(id, &size), 1);
  ASSERT_EQ(size.cx, 100);
  ASSERT_EQ(size.cy, 66);
  edit.m_text.Insert(0, L" ", 1);
  edit.m_nLength = 1;
  edit.m_objectRuns.SetObjectRange(0, 1, 0x1001, id, 1);
  std::vector<LineRecord> lines;
  edit.LayoutLines(0, 1, &lines, 0, 0xFFFFFFFFu, 0, nullptr, nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].width, 100);
  EXPECT_EQ(lines[0].bottom, std::max<uint32_t>(edit.m_nLineHeight + edit.m_nLineSpacing, 66u + edit.m_nLineSpacing));
  EXPECT_TRUE(lines[0].flags & LineHasObject);
}
