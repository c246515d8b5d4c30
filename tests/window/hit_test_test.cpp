// Hit testing: the caret point of every position fed back into PositionFromPoint gives the
// position again, with its line and affinity; clicks right of a line and above the client
// area; a click picks the row that painting draws there.
#include "ScreenFixture.h"

namespace {

class HitTest : public ScreenTest {
 protected:
  // Several styles and sizes, CJK, a right-to-left run, surrogate pairs, CR LF, images and
  // a word too long for a line.
  void MakeMixedDocument(int32_t height = 400) {
    Make(OptionMultiLine | OptionDetectUrls, 320, height);
    std::wstring s = L"Plain start \x5927\x304D\x306A\x6587\x5B57\x3067\x3059 then \x05D0\x05D1\x05D2\x05D3 back, a "
                     L"\xD83D\xDE00 pair \xD840\xDC00\xD840\xDC01.\r\n"
                     L"Second para with X image and Y one, http://example.com/x link.\r\n"
                     L"Averyveryveryveryveryveryverylongwordthatcannotfitonasinglelineofthecontrol end\r\n"
                     L"\r\nlast";
    SetText(s);
    StyleRecord big;
    big.Zero();
    big.SetSize(18);
    Style(6, 14, big);
    StyleRecord bold;
    bold.Zero();
    bold.flags = StyleBold | StyleItalic;
    Style(52, 10, bold);  // from the LF of the first line's break on
    const uint32_t x = static_cast<uint32_t>(s.find(L'X')), y = static_cast<uint32_t>(s.find(L'Y'));
    PutTestImage(data.m_imageTable, 21, 40, 30);
    PutTestImage(data.m_imageTable, 22, 9, 6);
    Image(x, 21);
    Image(y, 22);
    Relayout();
    ASSERT_TRUE(edit.m_lines.IsLayoutComplete());
  }
  // A wrap boundary: the end of a line that does not end a paragraph and the start of the
  // next one.
  bool IsWrapBoundary(uint32_t p) {
    for (uint32_t i = 0; i + 1 < edit.m_lines.LineCount(); ++i) {
      LineRecord r;
      edit.m_lines.GetLine(i, &r, nullptr, nullptr);
      if (r.end == p) return !(r.flags & LineParagraphEnd);
    }
    return false;
  }
};

TEST_F(HitTest, EveryPositionComesBackFromItsCaretPoint) {
  MakeMixedDocument();
  int positions = 0, wraps = 0, shared = 0;
  for (uint32_t p = 0;; p = edit.NextCharPosition(p)) {
    for (int affinity = 0; affinity < 2; ++affinity) {
      SCOPED_TRACE(testing::Message() << "position " << p << " affinity " << affinity);
      uint32_t line = 0, line2 = 0, q = 0xFFFFFFFF;
      uint8_t lineStart = 9;
      POINT pt = {0, 0}, pt2 = {0, 0};
      ASSERT_EQ(edit.PositionToPoint(p, affinity, &line, &pt, nullptr), 1);
      ASSERT_EQ(edit.PositionFromPoint(pt.x, pt.y, 1, &q, &lineStart, &line2, &pt2, nullptr), 1);
      EXPECT_EQ(line2, line);
      EXPECT_EQ(pt2.x, pt.x);
      if (q != p) {
        // Where two directions meet, two positions share one caret point.
        POINT other = {0, 0};
        edit.PositionToPoint(q, affinity, nullptr, &other, nullptr);
        EXPECT_EQ(other.x, pt.x) << "came back as " << q;
        KxChar around[2] = {0, 0};
        edit.m_text.GetText(std::min(p, q) > 0 ? std::min(p, q) - 1 : 0, around, 2);
        EXPECT_TRUE(IsComplexScriptChar(around[0]) || IsComplexScriptChar(around[1])) << "came back as " << q;
        ++shared;
      }
      if (IsWrapBoundary(p)) {
        EXPECT_EQ(lineStart, affinity) << "the line-start flag of a wrap boundary follows the affinity";
        wraps += affinity;
      }
    }
    ++positions;
    if (p >= edit.m_nLength) break;
  }
  EXPECT_GE(wraps, 2) << "the document wraps";
  EXPECT_LE(shared, 4) << "only positions at the edges of the right-to-left run share a point";
  EXPECT_GT(positions, 150);
}

// A click right of a line's content gives the line's end before its break; a click at the
// same x on a wrapped line gives its end, not the start of its last chunk.
TEST_F(HitTest, ClickRightOfALineGivesItsEnd) {
  MakeMixedDocument();
  for (uint32_t i = 0; i < edit.m_lines.LineCount(); ++i) {
    LineRecord r;
    uint32_t start = 0, top = 0;
    ASSERT_EQ(edit.m_lines.GetLine(i, &r, &start, &top), 1);
    uint32_t end = r.end;
    if (r.flags & LineParagraphEnd) {
      while (end > start && (edit.m_text.GetLength() >= end) && [&] {
        KxChar u = 0;
        edit.m_text.GetText(end - 1, &u, 1);
        return u == 13 || u == 10;
      }())
        --end;
    }
    uint32_t q = 0xFFFFFFFF;
    uint8_t lineStart = 9;
    ASSERT_EQ(edit.PositionFromPoint(edit.m_nClientWidth - 3, static_cast<int32_t>(top) + 1, 1, &q, &lineStart,
                                     nullptr, nullptr, nullptr),
              1);
    EXPECT_EQ(q, end) << "line " << i;
    EXPECT_EQ(lineStart, end == start ? 1 : 0);
  }
}

// Each client row, and rows above the client area once scrolled, pick the line that
// painting draws there: the line holding the pixel row.
TEST_F(HitTest, ClicksPickTheRowsThatPaintingDraws) {
  MakeMixedDocument(120);
  edit.m_nFirstRow = 2;
  edit.UpdateScrollBar();
  ASSERT_EQ(edit.m_nFirstRow, 2u);
  const int64_t scroll = 2 * Pitch();
  for (int32_t y = -static_cast<int32_t>(scroll) - 3; y < edit.m_nClientHeight; ++y) {
    uint32_t line = 99;
    ASSERT_EQ(edit.PositionFromPoint(edit.m_nLeftMargin, y, 1, nullptr, nullptr, &line, nullptr, nullptr), 1);
    const int64_t docY = scroll + y;
    uint32_t want = 0;
    while (want + 1 < edit.m_lines.LineCount() && edit.m_lines.LineBottom(want) <= docY) ++want;
    EXPECT_EQ(line, want) << "row " << y;
  }
}

TEST_F(HitTest, EmptyControl) {
  Make();
  uint32_t q = 77;
  uint8_t lineStart = 9;
  POINT pt = {1, 1};
  SIZE size = {0, 0};
  EXPECT_EQ(edit.PositionFromPoint(50, 5, 1, &q, &lineStart, nullptr, &pt, &size), 0);
  EXPECT_EQ(q, 77u);
  EXPECT_EQ(pt.x, edit.m_nLeftMargin);
  ASSERT_EQ(edit.PositionToPoint(0, 0, nullptr, &pt, &size), 1);
  EXPECT_EQ(pt.x, 10);
  EXPECT_EQ(pt.y, 0);
  EXPECT_EQ(size.cy, edit.m_nLineHeight);
}

TEST_F(HitTest, BaselineOffset) {
  Make();
  EXPECT_EQ(edit.BaselineOffset(12, 3, 20), 5);
  EXPECT_EQ(edit.BaselineOffset(18, 3, 20), 0);
}

// A word of Arabic presentation forms (outside the Hebrew to Arabic Supplement ranges) is
// ordered right to left, as the platform draws it: its first unit's selection is the
// word's rightmost span, each unit's caret stands at the left edge of its span, and a
// click inside a span finds that boundary again. Thaana and Hebrew presentation forms too.
TEST_F(HitTest, RightToLeftWordsOfEveryBlockAreSelectedAndHitInTheirOrder) {
  Make(OptionMultiLine, 400, 120);
  // The last: Hebrew letters around a thin space, which joins them.
  const std::wstring words[] = {L"\xFE91\xFE8D\xFEEA\xFEB3", L"\x0780\x0783\x0785\x0787", L"\xFB2A\xFB4B\xFB31\xFB3B",
                                L"\x05D0\x05D1\x2009\x05D2\x05D3"};
  for (const std::wstring& word : words) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<int>(word[0]));
    SetText(L"ab " + word + L" cd");
    const Pixels plain = Paint();
    const int32_t bottom = static_cast<int32_t>(edit.m_lines.LineBottom(0));
    int32_t previousLeft = 1 << 30;
    for (uint32_t k = 0; k < word.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "unit " << k);
      const uint32_t p = 3 + k;
      edit.m_nSelStart = p;
      edit.m_nSelLength = 1;
      const Pixels selected = Paint();
      edit.m_nSelLength = 0;
      // The columns the selection of unit k inverts.
      int32_t left = -1, right = -1;
      for (int32_t x = 0; x < selected.width; ++x)
        if (selected.At(x, 1) != plain.At(x, 1)) {
          if (left < 0) left = x;
          right = x + 1;
        }
      ASSERT_GE(left, 0) << "the unit is selected on screen";
      EXPECT_LE(right, previousLeft) << "each unit stands left of the one before it";
      previousLeft = left;
      POINT caret = {0, 0};
      ASSERT_EQ(edit.PositionToPoint(p + 1, 0, nullptr, &caret, nullptr), 1);
      EXPECT_EQ(caret.x, left) << "the caret after the unit stands at its left edge";
      uint32_t q = 0;
      POINT hit = {0, 0};
      ASSERT_EQ(edit.PositionFromPoint((left + right) / 2, bottom / 2, 1, &q, nullptr, nullptr, &hit, nullptr), 1);
      EXPECT_EQ(q, p + 1) << "a click in the unit's span";
      EXPECT_EQ(hit.x, left);
    }
  }
}

}  // namespace
