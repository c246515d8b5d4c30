// Painting on a real window: every pixel covered, marks, selection, links, images, italic,
// and a paint that finds the control busy.

#include <thread>

#include "ScreenFixture.h"
#include "Watchdog.h"

namespace {

const uint32_t kSentinel = 0xFF00FF;
const uint32_t kWhite = 0xFFFFFF;
const uint32_t kMark = 0x0080FF;  // the marks' pen, RGB(0, 128, 255)

StyleRecord SizeStyle(uint32_t size) {
  StyleRecord st;
  st.Zero();
  st.SetSize(size);
  return st;
}

TEST_F(ScreenTest, EveryPixelIsPaintedOverASentinel) {
  struct Case {
    uint32_t options;
    std::wstring text;
    int image;  // position of a 12 x 5 image on a line of 24-point text, or -1
    uint32_t selStart, selLength;
  } cases[] = {
      {OptionMultiLine, L"", -1, 0, 0},
      {OptionMultiLine, L"one line", -1, 0, 0},
      {OptionMultiLine, L"a\r\nb\r\n\r\nlonger line here", -1, 2, 6},
      {OptionMultiLine, L"big text x with an image", 10, 0, 0},
      {OptionMultiLine, L"big text x with an image", 10, 8, 5},
      {OptionMultiLine | OptionFixedWidth, L"fixed width\r\nlines", -1, 0, 3},
      {0, L"single\r\nline mode", -1, 0, 0},
  };
  PutTestImage(data.m_imageTable, 4, 12, 5, 0x00FF8000);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    if (edit.m_hWnd) ::DestroyWindow(edit);
    Make(c.options, 360, 240);
    SetText(c.text);
    if (c.image >= 0) {
      Style(0, edit.m_nLength, SizeStyle(24));
      Image(static_cast<uint32_t>(c.image), 4);
    }
    edit.m_nSelStart = c.selStart;
    edit.m_nSelLength = c.selLength;
    Relayout();
    Pixels p = Paint();
    EXPECT_EQ(p.Count(kSentinel, 0, 0, p.width, p.height), 0);
    if (c.image >= 0) {
      // The image stands on a line much taller than itself, where its caret stands: above
      // and below it is the default background.
      POINT at = {0, 0};
      ASSERT_EQ(edit.PositionToPoint(static_cast<uint32_t>(c.image) + 1, 0, nullptr, &at, nullptr), 1);
      const int32_t lineBottom = static_cast<int32_t>(edit.m_lines.LineBottom(0));
      ASSERT_GT(lineBottom, 5 + 10);
      const int32_t left = at.x - 12;
      EXPECT_EQ(p.Count(kWhite, left, 0, at.x, at.y) + p.Count(kWhite, left, at.y + 5, at.x, lineBottom),
                12 * (lineBottom - 5));
    }
    if (c.text.empty()) continue;
    // Below the last line: the default background only.
    const int32_t bottom = static_cast<int32_t>(edit.m_lines.LastLineBottom());
    EXPECT_EQ(p.Count(kWhite, 0, bottom, p.width, p.height), p.width * (p.height - bottom));
  }
}

// The font is carried from line to line with the style it was made for: a line after one
// in a larger size is drawn in its own size, within the width layout gave it.
TEST_F(ScreenTest, EachLineIsDrawnInItsOwnFont) {
  Make();
  SetText(L"WWWW\r\nWWWW\r\nWWWW");
  Style(0, 4, SizeStyle(20));
  Style(12, 4, SizeStyle(20));
  Relayout();
  Pixels p = Paint();
  for (uint32_t line = 0; line < 3; ++line) {
    SCOPED_TRACE(testing::Message() << "line " << line);
    const int32_t top = static_cast<int32_t>(edit.m_lines.LineTop(line));
    const int32_t bottom = static_cast<int32_t>(edit.m_lines.LineBottom(line));
    const int32_t right = edit.m_nLeftMargin + static_cast<int32_t>(edit.m_lines.LineWidth(line));
    EXPECT_GT(p.Count(0, edit.m_nLeftMargin, top, right, bottom), 0);
    EXPECT_EQ(p.Count(0, right, top, p.width, bottom), 0) << "no glyph pixel right of the line's width";
  }
}

// A font is made only where the font changes, and once for the control: a screen of
// colour changes is painted in one font, a screen alternating bold and plain in that one
// and a bold one, and a repaint makes none.
TEST_F(ScreenTest, PaintMakesOneFontPerFontDrawnIn) {
  Make(OptionMultiLine, 500, 400);
  std::wstring s;
  for (int i = 0; i < 200; ++i) s += L"word ";
  for (int bold = 0; bold < 2; ++bold) {
    SCOPED_TRACE(bold ? "bold and plain" : "colours");
    SetText(s);
    for (uint32_t i = 0; i < 200; ++i) {
      StyleRecord st;
      st.Zero();
      st.flags = StyleTextColor;
      st.textR = static_cast<uint8_t>(i);
      if (bold && i % 2) st.flags |= StyleBold;
      Style(i * 5, 5, st);
    }
    Relayout();
    uint32_t before = CKxWinFontDevice::FontsCreated();
    ::InvalidateRect(edit, nullptr, FALSE);
    ::UpdateWindow(edit);
    EXPECT_EQ(CKxWinFontDevice::FontsCreated() - before, 1u) << "the plain font first, then the bold one";
    before = CKxWinFontDevice::FontsCreated();
    ::InvalidateRect(edit, nullptr, FALSE);
    ::UpdateWindow(edit);
    EXPECT_EQ(CKxWinFontDevice::FontsCreated() - before, 0u);
  }
}

TEST_F(ScreenTest, EmptyControlShowsOnlyItsEndMark) {
  Make();
  for (int laidOut = 0; laidOut < 2; ++laidOut) {
    if (laidOut) {
      // Text without laid-out lines shows the same picture.
      edit.m_text.Insert(0, L"abc", 3);
      edit.m_nLength = 3;
    }
    Pixels p = Paint();
    const int32_t c = edit.m_nLineHeight / 4 * 4;
    const int32_t cellRight = edit.m_nLeftMargin + c / 2 + 1;
    const int marks = p.Count(kMark, edit.m_nLeftMargin, 0, cellRight + 1, Pitch());
    EXPECT_GT(marks, c / 2);
    EXPECT_EQ(p.Count(kWhite, 0, 0, p.width, p.height) + marks, p.width * p.height);
  }
}

// A selected pixel is the unselected one XOR white, over exactly the selected columns of
// the line's band; nothing else changes.
class SelectionPaintTest : public ScreenTest {
 protected:
  // The columns [left, right) of each unit of a one-style first line as the control's
  // device places them: a right-to-left run is laid out mirrored from its left end.
  std::vector<std::pair<int32_t, int32_t>> UnitColumns(const std::wstring& text) {
    HDC dc = ::CreateCompatibleDC(nullptr);
    CKxWinFontDevice device;
    edit.AttachWithStyle(dc, &device, nullptr);
    const uint32_t n = static_cast<uint32_t>(text.size());
    std::vector<int32_t> pos(n + 1, 0);
    std::vector<DirectionRun> runs;
    device.MeasureRun(text.data(), n, edit.m_nLeftMargin, pos.data(), &runs);
    device.Release();
    ::DeleteDC(dc);
    std::vector<std::pair<int32_t, int32_t>> columns(n);
    int32_t x0 = edit.m_nLeftMargin;
    for (const DirectionRun& run : runs) {
      const uint32_t end = run.start + run.length;
      for (uint32_t i = run.start; i < end; ++i) {
        if (run.rightToLeft)
          columns[i] = {i + 1 < end ? pos[i + 1] : x0, pos[i]};
        else
          columns[i] = {i == run.start ? x0 : pos[i - 1], pos[i]};
      }
      x0 = run.rightToLeft ? pos[run.start] : pos[end - 1];
    }
    return columns;
  }
};

TEST_F(SelectionPaintTest, SelectionIsTheXorOfTheUnselectedPixels) {
  Make(OptionMultiLine, 500, 200);
  StyleRecord bold;
  bold.Zero();
  bold.flags = StyleBold | StyleTextColor | StyleBackColor;
  bold.textR = 200;
  bold.backG = 230;
  bold.backB = 230;
  struct Case {
    std::wstring text;
    uint32_t selStart, selLength;
    uint32_t boldStart, boldLength;
    bool rightToLeft;
  } cases[] = {
      {L"plain words and bold words", 6, 5, 16, 4, false},   // one whole chunk
      {L"plain words and bold words", 2, 7, 0, 0, false},    // inside one chunk
      {L"plain words and bold words", 13, 5, 16, 4, false},  // across a chunk boundary
      {L"ab \x05D0\x05D1\x05D2\x05D3 cd", 4, 2, 0, 0, true},  // inside a right-to-left run
      {L"ab \x05D0\x05D1\x05D2\x05D3 cd", 1, 4, 0, 0, true},  // from left-to-right into it
      {L"ab \x05D0\x05D1\x05D2\x05D3 cd", 5, 4, 0, 0, true},  // out of it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    SetText(c.text);
    if (c.boldLength) Style(c.boldStart, c.boldLength, bold);
    Relayout();
    Pixels before = Paint();
    edit.m_nSelStart = c.selStart;
    edit.m_nSelLength = c.selLength;
    Pixels after = Paint();
    edit.m_nSelLength = 0;
    // The selected columns: in left-to-right text between the caret points of the two
    // ends; with a right-to-left run, the columns of each selected unit as the device
    // places it (mirrored inside the run).
    std::vector<char> selected(static_cast<size_t>(after.width), 0);
    if (!c.rightToLeft) {
      POINT a = {0, 0}, b = {0, 0};
      ASSERT_EQ(edit.PositionToPoint(c.selStart, 0, nullptr, &a, nullptr), 1);
      ASSERT_EQ(edit.PositionToPoint(c.selStart + c.selLength, 0, nullptr, &b, nullptr), 1);
      for (int32_t x = a.x; x < b.x; ++x) selected[x] = 1;
    } else {
      const std::vector<std::pair<int32_t, int32_t>> columns = UnitColumns(c.text);
      for (uint32_t i = c.selStart; i < c.selStart + c.selLength; ++i)
        for (int32_t x = columns[i].first; x < columns[i].second; ++x) selected[x] = 1;
    }
    int selectedColumns = 0;
    for (char v : selected) selectedColumns += v;
    ASSERT_GT(selectedColumns, 0);
    const int32_t bottom = static_cast<int32_t>(edit.m_lines.LineBottom(0));
    int differing = 0, wrong = 0;
    for (int32_t y = 0; y < after.height; ++y)
      for (int32_t x = 0; x < after.width; ++x) {
        const bool in = y < bottom && selected[x];
        const uint32_t want = in ? before.At(x, y) ^ 0xFFFFFF : before.At(x, y);
        wrong += after.At(x, y) != want;
        differing += after.At(x, y) != before.At(x, y);
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(differing, selectedColumns * bottom);
  }
}

// One selection looks the same on every line: a chunk the selection covers in part and one
// it covers wholly are drawn one way, so that anti-aliased glyphs (the default on a user's
// screen) are not thinner on one line than on the next. window_tests_antialiased runs the
// selection tests with anti-aliasing on (KX_EXPECT_ANTIALIASED, checked here); the rest of
// the window tests draw aliased glyphs.
TEST_F(SelectionPaintTest, SelectionLooksTheSameOnEveryLine) {
  Make(OptionMultiLine, 500, 200);
  SetText(L"same words\r\nsame words\r\nsame words");
  Style(0, edit.m_nLength, SizeStyle(16));
  Relayout();
  const Pixels plain = Paint();
  // The third line is not selected: anti-aliased glyphs have grey edges.
  const int32_t top2 = static_cast<int32_t>(edit.m_lines.LineTop(2)), bottom2 = static_cast<int32_t>(edit.m_lines.LineBottom(2));
  int grey = 0;
  for (int32_t y = top2; y < bottom2; ++y)
    for (int32_t x = 0; x < plain.width; ++x) grey += plain.At(x, y) != 0 && plain.At(x, y) != kWhite && plain.At(x, y) != kMark;
  const char* expect = getenv("KX_EXPECT_ANTIALIASED");
  if (expect && *expect == '1') {
    EXPECT_GT(grey, 0) << "the glyphs are anti-aliased";
  }
  // From the second unit of the first line, over the whole second line: the first line's
  // chunk is selected in part, the second line's wholly.
  edit.m_nSelStart = 1;
  edit.m_nSelLength = 12 + 10;
  const Pixels p = Paint();
  POINT a = {0, 0}, b = {0, 0};
  ASSERT_EQ(edit.PositionToPoint(1, 0, nullptr, &a, nullptr), 1);
  ASSERT_EQ(edit.PositionToPoint(10, 0, nullptr, &b, nullptr), 1);
  const int32_t h = static_cast<int32_t>(edit.m_lines.LineBottom(0));
  ASSERT_EQ(static_cast<int32_t>(edit.m_lines.LineBottom(1)) - h, h) << "two lines of one height";
  int differing = 0, inverted = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = a.x; x < b.x; ++x) {
      differing += p.At(x, y) != p.At(x, y + h);
      inverted += p.At(x, y) == (plain.At(x, y) ^ 0xFFFFFF);
    }
  EXPECT_EQ(differing, 0) << "the selected words of the two lines differ (" << grey << " grey pixels unselected)";
  EXPECT_EQ(inverted, (b.x - a.x) * h) << "the selection is the unselected picture inverted";
}

TEST_F(ScreenTest, LinkIsPureBlueWithItsUnderlineRow) {
  Make();
  SetText(L"see http://example.com/a here");
  Pixels p = Paint();
  POINT a = {0, 0}, b = {0, 0}, end = {0, 0};
  ASSERT_EQ(edit.PositionToPoint(4, 0, nullptr, &a, nullptr), 1);
  ASSERT_EQ(edit.PositionToPoint(24, 0, nullptr, &b, nullptr), 1);
  ASSERT_EQ(edit.PositionToPoint(edit.m_nLength, 0, nullptr, &end, nullptr), 1);
  const int32_t bottom = static_cast<int32_t>(edit.m_lines.LineBottom(0));
  const uint32_t blue = 0x0000FF;
  const int linkBlue = p.Count(blue, a.x, 0, b.x, bottom);
  EXPECT_EQ(linkBlue + p.Count(kWhite, a.x, 0, b.x, bottom), (b.x - a.x) * bottom) << "only blue and white";
  EXPECT_EQ(p.Count(blue, 0, 0, a.x, bottom) + p.Count(blue, b.x, 0, p.width, bottom), 0) << "no blue outside";
  // Black text around it.
  EXPECT_GT(p.Count(0x000000, 0, 0, a.x, bottom), 0);
  EXPECT_GT(p.Count(0x000000, b.x, 0, end.x, bottom), 0);
  int underline = 0;
  for (int32_t y = 0; y < bottom; ++y) underline += p.Count(blue, a.x, y, b.x, y + 1) == b.x - a.x;
  EXPECT_GE(underline, 1) << "a row of the link's columns is wholly blue";
}

TEST_F(ScreenTest, ImageHasItsOutlineAndPixelsInvertedWhenWhollySelected) {
  Make();
  const uint32_t green = 0x00C000;
  PutTestImage(data.m_imageTable, 9, 20, 8, RGB(0, 0xC0, 0));
  SetText(L"ab ab");
  Image(2, 9);
  Relayout();
  POINT at = {0, 0}, after = {0, 0};
  ASSERT_EQ(edit.PositionToPoint(2, 0, nullptr, &at, nullptr), 1);
  ASSERT_EQ(edit.PositionToPoint(3, 0, nullptr, &after, nullptr), 1);
  const int32_t x = at.x, top = after.y;  // drawn where its caret stands
  for (int selected = 0; selected < 2; ++selected) {
    SCOPED_TRACE(selected ? "selected" : "unselected");
    edit.m_nSelStart = selected ? 1 : 0;
    edit.m_nSelLength = selected ? 3 : 0;
    Pixels p = Paint(RGB(0x12, 0x34, 0x56));
    const uint32_t inside = selected ? green ^ 0xFFFFFF : green;
    EXPECT_EQ(p.Count(inside, x + 1, top + 1, x + 19, top + 7), 18 * 6);
    const int outline = p.Count(0, x, top, x + 20, top + 1) + p.Count(0, x, top + 7, x + 20, top + 8) +
                        p.Count(0, x, top + 1, x + 1, top + 7) + p.Count(0, x + 19, top + 1, x + 20, top + 7);
    EXPECT_EQ(outline, 2 * 20 + 2 * 6);
    // The caret after the image stands at its right edge.
    EXPECT_EQ(after.x, x + 20);
  }
}

// An image is drawn where its caret stands, by one rule: on the line's baseline, or at the
// line's top when it is taller than the room above the baseline. Its caret, from
// PositionToPoint and from a click on it, covers the image's rows exactly.
TEST_F(ScreenTest, AnImageIsDrawnWhereItsCaretStands) {
  Make(OptionMultiLine, 400, 300);
  const uint32_t orange = Rgb(RGB(255, 128, 0));
  struct Case {
    uint32_t points;  // the text's size
    int32_t w, h;     // the image's
  } cases[] = {{36, 12, 5}, {9, 12, 5}, {9, 20, 40}, {24, 16, 30}, {36, 30, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.points << " pt, " << c.w << " x " << c.h);
    PutTestImage(data.m_imageTable, 12, c.w, c.h, RGB(255, 128, 0));
    SetText(L"Hx yH");
    Style(0, 5, SizeStyle(c.points));
    Image(2, 12);
    Relayout();
    Pixels p = Paint();
    POINT before = {0, 0}, after = {0, 0};
    SIZE size = {0, 0};
    ASSERT_EQ(edit.PositionToPoint(2, 0, nullptr, &before, nullptr), 1);
    ASSERT_EQ(edit.PositionToPoint(3, 0, nullptr, &after, &size), 1);
    ASSERT_EQ(after.x - before.x, c.w);
    EXPECT_EQ(size.cy, c.h);
    // The rows that hold the image's colour inside its outline.
    int32_t first = -1, last = -1;
    for (int32_t y = 0; y < p.height; ++y)
      if (p.Count(orange, before.x + 1, y, after.x - 1, y + 1) > 0) {
        if (first < 0) first = y;
        last = y;
      }
    ASSERT_GE(first, 0) << "the image is drawn";
    EXPECT_EQ(first, after.y + 1) << "the image's top row (its outline above it) is the caret's";
    EXPECT_EQ(last, after.y + c.h - 2) << "and its bottom row";
    EXPECT_LE(after.y + c.h, static_cast<int32_t>(edit.m_lines.LineBottom(0))) << "inside its line";
    // A click on the image's right half gives the same caret.
    uint32_t position = 0;
    POINT hit = {0, 0};
    ASSERT_EQ(edit.PositionFromPoint(after.x - 2, after.y + c.h / 2, 1, &position, nullptr, nullptr, &hit, nullptr), 1);
    EXPECT_EQ(position, 3u);
    EXPECT_EQ(hit.y, after.y);
  }
}

// An italic chunk's overhang into the upright chunk after it is drawn again over it: the
// picture there is what the italic text alone draws.
TEST_F(ScreenTest, ItalicOverhangIsNotCutByTheNextChunk) {
  Make(OptionMultiLine, 500, 200);
  StyleRecord italic = SizeStyle(28);
  italic.flags |= StyleItalic;
  StyleRecord upright = SizeStyle(28);
  SetText(L"fff");
  Style(0, 3, italic);
  Relayout();
  Pixels alone = Paint();
  POINT end = {0, 0};
  ASSERT_EQ(edit.PositionToPoint(3, 0, nullptr, &end, nullptr), 1);
  const int32_t bottom = static_cast<int32_t>(edit.m_lines.LineBottom(0));
  const int overhang = alone.Count(0, end.x, 0, end.x + 8, bottom);
  ASSERT_GT(overhang, 0) << "the italic face leans past its advance";
  SetText(L"fff   ");
  Style(0, 3, italic);
  Style(3, 3, upright);
  Relayout();
  Pixels joined = Paint();
  // The glyph pixels there are the italic text's own (the end mark differs, so only black
  // pixels are compared).
  int differing = 0;
  for (int32_t y = 0; y < bottom; ++y)
    for (int32_t x = end.x; x < end.x + 8; ++x) differing += (joined.At(x, y) == 0) != (alone.At(x, y) == 0);
  EXPECT_EQ(differing, 0);
}

// A paint while another thread holds the control lock draws nothing and is made good once
// the lock is free, without a new invalidation.
TEST_F(ScreenTest, PaintWhileAnotherThreadHoldsTheLockIsMadeGood) {
  Watchdog watchdog(20000);
  Make();
  SetText(L"some text to paint");
  Pixels reference = Paint();
  // The second thread holds the line table's lock too, as an edit does: the paint must
  // not wait for it before its TryLock.
  LockHeldElsewhere holder(edit.m_lock, &edit.m_lines.m_lock);
  Pixels busy = Paint();
  EXPECT_EQ(busy.Count(kSentinel, 0, 0, busy.width, busy.height), busy.width * busy.height)
      << "a busy paint draws nothing";
  EXPECT_FALSE(::GetUpdateRect(edit, nullptr, FALSE)) << "the region was validated";
  holder.Release();
  for (int i = 0; i < 100 && edit.m_bPaintMissed; ++i) {
    PumpMessages();
    ::Sleep(5);
  }
  ::UpdateWindow(edit);
  Pixels later = CaptureClient(edit);
  EXPECT_EQ(later.data, reference.data);
}

// The retry of a busy paint runs by itself once the holder lets go: its timer asks for the
// client again, the paint that follows draws it, and the control lock is left free, so
// that another thread can edit at once.
TEST_F(ScreenTest, BusyPaintRetryPaintsAndLeavesTheLockFree) {
  Watchdog watchdog(20000);
  Make();
  SetText(L"some text to paint");
  const Pixels reference = Paint();
  {
    LockHeldElsewhere holder(edit.m_lock);
    Pixels busy = Paint();
    ASSERT_EQ(busy.Count(kSentinel, 0, 0, busy.width, busy.height), busy.width * busy.height);
    ASSERT_EQ(edit.m_bPaintMissed, 1);
  }
  // No UpdateWindow here: the repaint must come from the retry alone.
  for (int i = 0; i < 400 && (edit.m_bPaintMissed || ::GetUpdateRect(edit, nullptr, FALSE)); ++i) {
    PumpMessages();
    ::Sleep(5);
  }
  EXPECT_EQ(edit.m_bPaintMissed, 0) << "the retry ran";
  EXPECT_FALSE(::GetUpdateRect(edit, nullptr, FALSE));
  EXPECT_EQ(CaptureClient(edit).data, reference.data);
  EXPECT_EQ(edit.m_lock.Owner(), 0u);
  EXPECT_EQ(edit.m_lock.Count(), 0);
  HANDLE edited = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread other([&] {
    edit.InsertTextAt(0, L"more ", false, false);
    ::SetEvent(edited);
  });
  DWORD waited = WAIT_TIMEOUT;
  for (int i = 0; i < 100 && waited != WAIT_OBJECT_0; ++i) {
    waited = ::WaitForSingleObject(edited, 50);
    PumpMessages();
  }
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "another thread could not take the lock";
  if (waited != WAIT_OBJECT_0) edit.m_lock.Unlock();  // let it finish
  other.join();
  ::CloseHandle(edited);
  EXPECT_EQ(edit.m_nLength, 23u);
}

// The thread that held the lock during a busy paint of part of the window scrolled the
// window before it let go: the unpainted pixels moved with the content, and what is asked
// for again must cover them where they are now.
TEST_F(ScreenTest, BusyPaintIsMadeGoodAfterTheHolderScrolled) {
  Watchdog watchdog(20000);
  Make();
  std::wstring text;
  for (int i = 0; i < 60; ++i) text += L"line " + std::to_wstring(i) + L"\r\n";
  SetText(text);
  Paint();
  const int32_t pitch = Pitch();
  HANDLE held = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE go = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread holder([&] {
    edit.m_lock.Lock();
    ::SetEvent(held);
    ::WaitForSingleObject(go, 10000);
    edit.ScrollByPixels(3 * pitch);
    edit.m_lock.Unlock();
    ::SetEvent(done);
  });
  ::WaitForSingleObject(held, 10000);
  // A band in the middle, painted over and asked for while the lock is held elsewhere.
  RECT band = {0, 5 * pitch, 400, 8 * pitch};
  HDC dc = ::GetDC(edit);
  HBRUSH brush = ::CreateSolidBrush(kSentinel);
  ::FillRect(dc, &band, brush);
  ::DeleteObject(brush);
  ::ReleaseDC(edit, dc);
  ::InvalidateRect(edit, &band, FALSE);
  ::UpdateWindow(edit);
  ASSERT_TRUE(edit.m_bPaintMissed);
  ::SetEvent(go);
  while (::MsgWaitForMultipleObjects(1, &done, FALSE, 10000, QS_ALLINPUT) != WAIT_OBJECT_0) PumpMessages();
  holder.join();
  for (int i = 0; i < 100 && edit.m_bPaintMissed; ++i) {
    PumpMessages();
    ::Sleep(5);
  }
  ::UpdateWindow(edit);
  Pixels later = CaptureClient(edit);
  EXPECT_EQ(edit.m_nFirstRow, 3u);
  EXPECT_EQ(later.Count(kSentinel, 0, 0, later.width, later.height), 0) << "unpainted pixels left";
  Pixels reference = Paint();
  EXPECT_EQ(later.data, reference.data);
  ::CloseHandle(held);
  ::CloseHandle(go);
  ::CloseHandle(done);
}

}  // namespace

namespace {

// The marks' geometry, drawn on a memory bitmap: the box placed as text of height c (the
// base line height rounded down to a multiple of 4).
TEST_F(ScreenTest, MarkGeometry) {
  Make();
  struct Case {
    uint16_t lineHeight;
    int32_t rectHeight, descent;
    int paragraph, selected;
    int32_t right, top, bottom;  // of the blue pixels; left is always 0
  } cases[] = {
      {16, 18, 3, 1, 0, 8, 4, 12},   // c 16: cell 9 wide, box 4 to 12
      {16, 18, 3, 1, 1, 8, 4, 12},
      {16, 24, 5, 1, 0, 8, 7, 15},   // moved down by 16/6 + 24 - 2 - 16 - 5 = 3
      {15, 18, 3, 1, 0, 6, 6, 12},   // c 12: cell 7 wide, moved by 12/6 + 18 - 2 - 12 - 3 = 3
      {16, 18, 3, 0, 0, 8, 4, 12},   // the end mark: its arrow reaches the cell's right edge
  };
  const uint16_t saved = edit.m_nLineHeight;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    edit.m_nLineHeight = c.lineHeight;
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 40, 30);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    edit.FillSolid(dc, {0, 0, 40, 30}, RGB(0x20, 0x30, 0x40));
    const RECT rect = {0, 0, 40, c.rectHeight};
    if (c.paragraph)
      edit.DrawParagraphMark(dc, rect, c.descent, c.selected);
    else
      edit.DrawEndOfTextMark(dc, rect, c.descent);
    int32_t left = 99, right = -1, top = 99, bottom = -1;
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x)
        if (::GetPixel(dc, x, y) == RGB(0, 128, 255)) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, c.right);
    EXPECT_EQ(top, c.top);
    EXPECT_EQ(bottom, c.bottom);
    const int32_t cell = c.lineHeight / 4 * 4 / 2 + 1;
    // The paragraph mark fills its cell, inverted when selected; the end mark fills nothing.
    const COLORREF fill = !c.paragraph ? RGB(0x20, 0x30, 0x40) : c.selected ? RGB(0, 0, 0) : RGB(255, 255, 255);
    EXPECT_EQ(::GetPixel(dc, cell - 1, 0), fill);
    EXPECT_EQ(::GetPixel(dc, cell, 0), RGB(0x20, 0x30, 0x40));
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
  }
  edit.m_nLineHeight = saved;
}

}  // namespace

namespace {

// An object run that covers the end of a link and of a style run: after it the walk is
// past both ends, which it must take as reached (a test for equality would make the next
// chunk's length negative). Painting and hit testing go on with the text after it.
TEST_F(ScreenTest, WalkGoesOnPastBoundariesAnImageJumpedOver) {
  Make(OptionMultiLine | OptionDetectUrls);
  SetText(L"go www.ab.cd then more text");
  PutTestImage(data.m_imageTable, 3, 16, 10, RGB(0, 0xC0, 0));
  StyleRecord bold;
  bold.Zero();
  bold.flags = StyleBold;
  Style(0, 10, bold);
  Relayout();
  const KxChar* target = nullptr;
  uint32_t remaining = 0, runStart = 0;
  ASSERT_EQ(edit.m_lines.m_links.GetLinkAt(5, &target, &remaining, &runStart), 1);
  ASSERT_EQ(runStart, 3u);
  ASSERT_EQ(5 + remaining, 12u) << "the link is www.ab.cd";
  // One image run over [9, 14): past the link's end (12) and the style's (10).
  edit.m_objectRuns.SetObjectRange(9, 5, ObjectImage, 3, 1);
  {
    KxLockGuard g(edit.m_lock);
    edit.m_lines.ResetLines();
    edit.EnsureLayout(0);
  }
  Pixels p = Paint();
  EXPECT_EQ(p.Count(0xFF00FF, 0, 0, p.width, p.height), 0);
  POINT image = {0, 0}, after = {0, 0}, end = {0, 0};
  ASSERT_EQ(edit.PositionToPoint(9, 0, nullptr, &image, nullptr), 1);
  ASSERT_EQ(edit.PositionToPoint(14, 0, nullptr, &after, nullptr), 1);
  ASSERT_EQ(edit.PositionToPoint(edit.m_nLength, 0, nullptr, &end, nullptr), 1);
  EXPECT_EQ(after.x, image.x + 16);
  EXPECT_GT(end.x, after.x);
  const int32_t bottom = static_cast<int32_t>(edit.m_lines.LineBottom(0));
  EXPECT_GT(p.Count(0, after.x, 0, end.x, bottom), 0) << "the text after the image is drawn";
  uint32_t q = 0;
  ASSERT_EQ(edit.PositionFromPoint(end.x - 1, 1, 1, &q, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(q, edit.m_nLength);
}

}  // namespace

// A band of the window repainted alone over a sentinel gives the pixels of a paint of the
// whole client: bands of one line, bands that cut lines, and the area below the text, in a
// document of styles, an italic overhang, a link, an image, a TAB, CJK text, empty lines
// and a wrapped paragraph, without a selection, with one inside a line and with one over
// several lines and their marks; the view scrolled down a few lines too.
TEST_F(ScreenTest, ABandRepaintedAloneEqualsAFullPaint) {
  Make(OptionMultiLine | OptionDetectUrls, 360, 200);
  PutTestImage(data.m_imageTable, 6, 14, 9, RGB(0, 0xA0, 0x40));
  std::wstring s = L"plain bold colour back\r\nitalic then upright\r\nsee www.example.org now\r\n";
  s += L"an image  in 20 point\r\n\ttab \x65E5\x672C\x8A9E \x3042\x3044\r\n\r\n";
  for (int i = 0; i < 30; ++i) s += L"wrapped" + std::to_wstring(i % 10) + L" ";
  s += L"\r\nlast line";
  StyleRecord bold;
  bold.Zero();
  bold.flags = StyleBold;
  StyleRecord colour;
  colour.Zero();
  colour.flags = StyleTextColor;
  colour.textR = 200;
  colour.textB = 40;
  StyleRecord back;
  back.Zero();
  back.flags = StyleBackColor;
  back.backR = 255;
  back.backG = 230;
  StyleRecord italic = SizeStyle(16);
  italic.flags |= StyleItalic;
  const uint32_t image = static_cast<uint32_t>(s.find(L"image") + 6);
  struct Case {
    uint32_t selStart, selLength;
    int scrollLines;
  } cases[] = {
      {0, 0, 0},
      {8, 9, 0},                            // inside the first line, across its styles
      {30, static_cast<uint32_t>(image), 0},  // from the second line over the image and marks
      {0, 0, 3},
      {100, 40, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    SetText(s);
    Style(6, 4, bold);
    Style(11, 6, colour);
    Style(18, 4, back);
    Style(24, 6, italic);
    Style(image - 20, 30, SizeStyle(20));
    Image(image, 6);
    Relayout();
    ::SendMessageW(edit, WM_VSCROLL, SB_TOP, 0);
    for (int i = 0; i < c.scrollLines; ++i) ::SendMessageW(edit, WM_VSCROLL, SB_LINEDOWN, 0);
    ASSERT_EQ(edit.m_nFirstRow, static_cast<uint32_t>(c.scrollLines));
    edit.m_nSelStart = c.selStart;
    edit.m_nSelLength = c.selLength;
    const Pixels whole = Paint();
    const int32_t scroll = static_cast<int32_t>(edit.m_nFirstRow) * Pitch();
    std::vector<std::pair<int32_t, int32_t>> bands;
    for (uint32_t line = 0; line < edit.m_lines.LineCount(); ++line) {
      const int32_t top = static_cast<int32_t>(edit.m_lines.LineTop(line)) - scroll;
      const int32_t bottom = static_cast<int32_t>(edit.m_lines.LineBottom(line)) - scroll;
      if (bottom <= 0 || top >= whole.height) continue;
      bands.push_back({top, bottom});
      bands.push_back({top + 3, bottom + 4});  // the lower part of one line and the top of the next
    }
    const int32_t textBottom = static_cast<int32_t>(edit.m_lines.LastLineBottom()) - scroll;
    bands.push_back({textBottom - 2, whole.height});
    bands.push_back({whole.height / 2, whole.height / 2 + 1});
    for (const auto& band : bands) {
      RECT rc = {0, std::max<int32_t>(band.first, 0), whole.width, std::min<int32_t>(band.second, whole.height)};
      if (rc.bottom <= rc.top) continue;
      HDC dc = ::GetDC(edit);
      HBRUSH brush = ::CreateSolidBrush(RGB(255, 0, 255));
      ::FillRect(dc, &rc, brush);
      ::DeleteObject(brush);
      ::ReleaseDC(edit, dc);
      ::InvalidateRect(edit, &rc, FALSE);
      ::UpdateWindow(edit);
      const Pixels part = CaptureClient(edit);
      int differing = 0;
      for (size_t i = 0; i < whole.data.size(); ++i) differing += part.data[i] != whole.data[i];
      EXPECT_EQ(differing, 0) << "band " << rc.top << " to " << rc.bottom;
    }
  }
}

// A paragraph mark's cell in a painted line is filled with the default background, or with
// its inverse when the selection covers the line's break; the pen's strokes stay blue.
TEST_F(ScreenTest, ParagraphMarkCellIsInvertedWhenItsBreakIsSelected) {
  Make();
  SetText(L"ab\r\ncd\r\nef");
  struct Case {
    uint32_t selStart, selLength;
    int selected[2];  // the marks of lines 0 and 1
  } cases[] = {
      {0, 0, {0, 0}},
      {0, 10, {1, 1}},
      {1, 5, {1, 0}},  // ends inside line 1's text
      {4, 4, {0, 1}},
      {4, 2, {0, 0}},  // ends before line 1's break
  };
  const int32_t cell = edit.m_nLineHeight / 4 * 4 / 2 + 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    edit.m_nSelStart = c.selStart;
    edit.m_nSelLength = c.selLength;
    const Pixels p = Paint();
    for (uint32_t line = 0; line < 2; ++line) {
      POINT at = {0, 0};
      ASSERT_EQ(edit.PositionToPoint(line * 4 + 2, 0, nullptr, &at, nullptr), 1);
      const int32_t top = static_cast<int32_t>(edit.m_lines.LineTop(line));
      const int32_t bottom = static_cast<int32_t>(edit.m_lines.LineBottom(line));
      const uint32_t fill = c.selected[line] ? 0x000000 : kWhite;
      const int strokes = p.Count(kMark, at.x, top, at.x + cell, bottom);
      EXPECT_GT(strokes, 0) << "line " << line;
      EXPECT_EQ(p.Count(fill, at.x, top, at.x + cell, bottom) + strokes, cell * (bottom - top)) << "line " << line;
      // Right of the cell, the row end is the default background.
      EXPECT_EQ(p.Count(kWhite, at.x + cell, top, at.x + cell + 10, bottom), 10 * (bottom - top)) << "line " << line;
    }
  }
}
