/*
 * Checks how a CEditColor is created, refused, destroyed and created again, and how the shared
 * FontNameTable finds, adds and truncates face names. The control tests take their parent window
 * and shared data object from one fixture, while each control is a local of the test body, so it
 * is gone before the data and parent it points to. The table tests need no window and build their
 * own table. Two of them compare the table with an independent answer: a linear scan, and the
 * case-blind comparison itself.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "EditColor.h"
#include "WindowFixture.h"

namespace {

class ControlTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs without a parent window.
  void SetUp() override { ASSERT_TRUE(parent.CreateParent()); }
  CTestParent parent;
  CKxGlobalDataManage data;
  // Left, top, right, bottom in the parent's client coordinates: 300 wide and 200 high at (10,
  // 10).
  RECT rc = {10, 10, 310, 210};
};

TEST_F(ControlTest, CreateRefusals) {
  CEditColor edit;
  EXPECT_EQ(edit.Create(nullptr, rc, &data, 0x201, 128, -1, 3000), 0);
  EXPECT_EQ(edit.m_hWnd, nullptr);
  EXPECT_EQ(edit.Create(parent, rc, nullptr, 0x201, 128, -1, 3000), 0);
  EXPECT_EQ(edit.m_hWnd, nullptr);
  // A refused Create must leave no window behind in the parent, which a null m_hWnd alone would
  // not show.
  EXPECT_EQ(::GetWindow(parent, GW_CHILD), nullptr);

  ASSERT_EQ(edit.Create(parent, rc, &data, 0x201, 128, -1, 3000), 1);
  HWND first = edit.m_hWnd;
  // Create on a live control is refused before it changes anything: the handle, options 0x201,
  // width 3000 and undo capacity 128 all stay as the first call set them.
  EXPECT_EQ(edit.Create(parent, rc, &data, 0x11, 5, -1, 100), 0);
  EXPECT_EQ(edit.m_hWnd, first);
  EXPECT_EQ(edit.m_dwOptions, 0x201u);
  EXPECT_EQ(edit.m_nFixedWidth, 3000);
  EXPECT_EQ(edit.m_undo.GetCapacity(), 128u);
}

// The state before Create: margins and spacing already have their values, but the runs, lines and
// undo are not yet wired to anything.
TEST_F(ControlTest, InitialMembers) {
  CEditColor edit;
  EXPECT_EQ(edit.m_bCreated, 0);
  EXPECT_EQ(edit.m_nLeftMargin, 10);
  EXPECT_EQ(edit.m_nRightMargin, 2);
  EXPECT_EQ(edit.m_nLineSpacing, 2);
  EXPECT_EQ(edit.m_nLength, 0u);
  EXPECT_EQ(edit.m_pGlobalData, nullptr);
  EXPECT_EQ(edit.m_defaultStyle.flags, 0);
  EXPECT_EQ(edit.m_styleRuns.IsEnabled(), 0);
  EXPECT_EQ(edit.m_objectRuns.IsEnabled(), 0);
  EXPECT_EQ(edit.m_lines.IsAttached(), 0);
  EXPECT_EQ(edit.m_undo.GetCapacity(), 0u);
}

TEST_F(ControlTest, CreateSetsWindowAndDefaults) {
  ::SetWindowLongW(parent, GWL_STYLE, ::GetWindowLongW(parent, GWL_STYLE) & ~WS_CLIPCHILDREN);
  CEditColor edit;
  ASSERT_EQ(edit.Create(parent, rc, &data, 0x201, 128, -1, 3000), 1);
  EXPECT_EQ(edit.m_bCreated, 1);
  EXPECT_EQ(edit.m_pGlobalData, &data);
  // The bit was cleared from the parent before Create, so finding it set shows that Create itself
  // adds it.
  EXPECT_TRUE(::GetWindowLongW(parent, GWL_STYLE) & WS_CLIPCHILDREN);
  // The mask keeps the general window styles and drops the class-specific low word. 0x5601 in the
  // high word is WS_CHILD, WS_VISIBLE, WS_CLIPSIBLINGS, WS_CLIPCHILDREN and WS_TABSTOP, so a
  // scroll bar or WS_BORDER bit would fail here too.
  EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(edit, GWL_STYLE)) & 0xFFFF0000u, 0x56010000u);
  EXPECT_TRUE(::GetWindowLongW(edit, GWL_EXSTYLE) & WS_EX_STATICEDGE);
  EXPECT_EQ(::GetParent(edit), parent.m_hWnd);
  EXPECT_EQ(GetClassLongPtrW(edit, GCL_STYLE), static_cast<ULONG_PTR>(CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS));
  EXPECT_EQ(GetClassLongPtrW(edit, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_WINDOW + 1));
  EXPECT_EQ(GetClassLongPtrW(edit, GCLP_HCURSOR), reinterpret_cast<ULONG_PTR>(LoadCursorW(nullptr, IDC_ARROW)));
  RECT wr;
  ::GetWindowRect(edit, &wr);
  // GetWindowRect answers in screen coordinates, while rc was given in the parent's client
  // coordinates, so the corner is converted before comparing.
  POINT tl = {wr.left, wr.top};
  ::ScreenToClient(parent, &tl);
  EXPECT_EQ(tl.x, 10);
  EXPECT_EQ(tl.y, 10);
  EXPECT_EQ(wr.right - wr.left, 300);

  // Default style: black on white, size 9, font unset.
  const StyleRecord& d = edit.m_defaultStyle;
  EXPECT_EQ(d.flags, 0x000B);
  // An OR of 0 proves that each channel is 0; the AND of 255 below proves that each channel is
  // 255.
  EXPECT_EQ(d.textR | d.textG | d.textB, 0);
  EXPECT_EQ(d.backR & d.backG & d.backB, 255);
  EXPECT_EQ(d.size, 9);
  EXPECT_EQ(d.fontHigh | d.fontLow, 0);
  EXPECT_EQ(d.spare, 0);

  // Wiring.
  EXPECT_EQ(edit.m_styleRuns.IsEnabled(), 1);
  EXPECT_EQ(edit.m_styleRuns.GetStyleTable(), &data.m_styleTable);
  EXPECT_EQ(edit.m_objectRuns.IsEnabled(), 1);
  EXPECT_EQ(edit.m_lines.IsAttached(), 1);

  // Clipboard formats and the default font's metrics (entry 0 at 9 points).
  EXPECT_EQ(edit.m_uRtfFormat, ::RegisterClipboardFormatW(L"Rich Text Format"));
  EXPECT_EQ(edit.m_uStyledFormat, ::RegisterClipboardFormatW(L"KXEDIT_STYLE_FORMAT"));
  EXPECT_NE(edit.m_uRtfFormat, edit.m_uStyledFormat);
  HDC dc = ::GetDC(edit);
  LOGFONTW lf = {};
  // A negative height asks for the character height without internal leading. At 96 dots per inch,
  // 9 points give 9 * 96 / 72 = 12, so lfHeight is -12.
  lf.lfHeight = -MulDiv(9, GetDeviceCaps(dc, LOGPIXELSY), 72);
  LOGFONTW gui = {};
  ::GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(gui), &gui);
  wcscpy(lf.lfFaceName, gui.lfFaceName);
  // The font device asks for a fixed-pitch font of the face with character precision.
  lf.lfWeight = FW_DONTCARE;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_CHARACTER_PRECIS;
  lf.lfClipPrecision = CLIP_CHARACTER_PRECIS;
  lf.lfPitchAndFamily = FIXED_PITCH | FF_DONTCARE;
  HFONT f = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, f);
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  // The font has to be out of the device context before it is deleted.
  SelectObject(dc, old);
  DeleteObject(f);
  ::ReleaseDC(edit, dc);
  EXPECT_GT(edit.m_nLineHeight, 0);
  // The line height is the font's height plus its external leading, with no extra line spacing
  // included.
  EXPECT_EQ(edit.m_nLineHeight, tm.tmHeight + tm.tmExternalLeading);
  EXPECT_EQ(edit.m_nAveCharWidth, tm.tmAveCharWidth);
  EXPECT_EQ(edit.m_nMaxCharWidth, tm.tmMaxCharWidth);
  EXPECT_EQ(edit.m_nDescent, tm.tmDescent);
}

// Destroying the window resets m_bCreated and m_hWnd but keeps m_pGlobalData, so the same object
// can be created again only with the same data object. The second Create takes the new options,
// yet asking for 16 undo steps leaves the capacity at 128.
TEST_F(ControlTest, DestroyAndCreateAgain) {
  CEditColor edit;
  ASSERT_EQ(edit.Create(parent, rc, &data, 0x201, 128, -1, 3000), 1);
  ::DestroyWindow(edit);
  EXPECT_EQ(edit.m_bCreated, 0);
  EXPECT_EQ(edit.m_hWnd, nullptr);

  // Another shared data object would leave the style runs wired to the old StyleTable.
  CKxGlobalDataManage other;
  EXPECT_EQ(edit.Create(parent, rc, &other, 0x201, 128, -1, 3000), 0);
  EXPECT_EQ(edit.m_hWnd, nullptr);
  EXPECT_EQ(edit.m_pGlobalData, &data);

  ASSERT_EQ(edit.Create(parent, rc, &data, 0x1, 16, -1, 500), 1);
  EXPECT_EQ(edit.m_bCreated, 1);
  EXPECT_EQ(edit.m_dwOptions, 0x1u);
  EXPECT_EQ(edit.m_undo.GetCapacity(), 128u) << "the undo capacity never shrinks";
}

TEST_F(ControlTest, DestroyingTheObjectTakesTheWindowWithIt) {
  auto edit = std::make_unique<CEditColor>();
  ASSERT_EQ(edit->Create(parent, rc, &data, 0x201, 128, -1, 3000), 1);
  // The handle is copied because the object that holds it is gone by the time it is checked.
  HWND h = edit->m_hWnd;
  edit.reset();
  EXPECT_FALSE(::IsWindow(h));
  // Messages to the parent's children must not reach freed memory.
  ::InvalidateRect(parent, nullptr, TRUE);
  ::UpdateWindow(parent);
  PumpMessages();
}

TEST_F(ControlTest, GetFontIndexUsesTheSharedTable) {
  CEditColor edit;
  ASSERT_EQ(edit.Create(parent, rc, &data, 0x201, 128, -1, 3000), 1);
  // A null name gives entry 0 and adds nothing, so the count is still 1.
  EXPECT_EQ(edit.GetFontIndex(nullptr), 0u);
  EXPECT_EQ(data.m_fontNames.GetCount(), 1u);
  uint32_t i = edit.GetFontIndex(L"Arial");
  EXPECT_EQ(i, 1u);
  EXPECT_EQ(data.m_fontNames.FindOrAdd(L"ARIAL"), i);
  EXPECT_EQ(data.m_fontNames.GetCount(), 2u);
}

TEST(FontNameTable, EntryZeroIsTheDefaultGuiFace) {
  FontNameTable t;
  ASSERT_EQ(t.GetCount(), 1u);
  LOGFONTW gui = {};
  ::GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(gui), &gui);
  // Room for 31 units and the terminator, the longest name an entry keeps.
  KxChar name[32];
  t.GetName(0, name);
  EXPECT_STREQ(name, gui.lfFaceName);
  // The same face in another case finds entry 0.
  std::wstring upper(gui.lfFaceName);
  for (auto& c : upper) c = static_cast<wchar_t>(towupper(c));
  EXPECT_EQ(t.FindOrAdd(upper.c_str()), 0u);
  EXPECT_EQ(t.GetCount(), 1u);
}

TEST(FontNameTable, AddsOnceAndTruncatesLongNames) {
  FontNameTable t;
  uint32_t a = t.FindOrAdd(L"Courier New");
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(t.FindOrAdd(L"courier new"), a);
  EXPECT_EQ(t.GetCount(), 2u);

  std::wstring longName(40, L'x');
  // The letters start again after z, so the 31 units kept are a to z followed by a to e.
  for (int i = 0; i < 40; ++i) longName[i] = static_cast<wchar_t>(L'a' + i % 26);
  uint32_t b = t.FindOrAdd(longName.c_str());
  EXPECT_EQ(b, 2u);
  KxChar stored[32];
  t.GetName(b, stored);
  EXPECT_EQ(std::wstring(stored), longName.substr(0, 31));
  // The same long name again finds its truncated entry instead of appending another.
  EXPECT_EQ(t.FindOrAdd(longName.c_str()), b);
  EXPECT_EQ(t.GetCount(), 3u);

  // An index outside the table reads entry 0.
  KxChar zero[32], outside[32];
  t.GetName(0, zero);
  t.GetName(999, outside);
  EXPECT_STREQ(zero, outside);
}

// Among many faces, some differing only in case (ASCII or not), a look-up finds what a
// scan from entry 0 with the case-blind comparison finds, and only a name that no entry
// matches is added.
TEST(FontNameTable, ManyFacesAreFoundAsAScanFindsThem) {
  FontNameTable t;
  // The fixed seed gives the same names on each run, so the step number printed on failure is
  // enough to reproduce it.
  std::mt19937 rng(5);
  const wchar_t letters[] = L"aAbBzZ\x00e9\x00c9\x0101\x0100\x0434\x0414 ";
  // The terminator is not counted, so it can never be drawn into a name.
  const size_t kinds = sizeof(letters) / sizeof(letters[0]) - 1;
  // The reference answer: cut the name to 31 units as the table does, then take the first entry
  // that compares equal. The signed 64-bit result keeps -1 apart from every index.
  auto scan = [&t](const std::wstring& name) {
    std::wstring stored = name.substr(0, 31);
    for (size_t i = 0; i < t.m_entries.size(); ++i)
      if (KxStrICmp(stored.c_str(), t.m_entries[i].name) == 0) return static_cast<int64_t>(i);
    return int64_t(-1);
  };
  for (int i = 0; i < 6000; ++i) {
    std::wstring name;
    // Names of 1 to 4 units from this small set repeat often and hit existing entries; every 50th
    // may reach 40 units, which exercises truncation.
    const size_t length = 1 + rng() % (i % 50 == 0 ? 40 : 4);
    for (size_t k = 0; k < length; ++k) name.push_back(letters[rng() % kinds]);
    const int64_t want = scan(name);
    const uint32_t count = t.GetCount();
    uint32_t found = 0;
    ASSERT_EQ(t.Find(name.c_str(), &found), want >= 0 ? 1 : 0) << i;
    const uint32_t index = t.FindOrAdd(name.c_str());
    if (want >= 0) {
      ASSERT_EQ(found, static_cast<uint32_t>(want)) << i;
      ASSERT_EQ(index, static_cast<uint32_t>(want)) << i;
      ASSERT_EQ(t.GetCount(), count) << i;
    } else {
      // The count was taken before Find, so a new name landing exactly at that index also shows
      // that Find added nothing.
      ASSERT_EQ(index, count) << i;
      ASSERT_EQ(t.GetCount(), count + 1) << i;
    }
  }
}

// The fold that the table's index keys on agrees with the comparison for every unit and
// its neighbours in case.
TEST(FontNameTable, FoldAgreesWithTheComparison) {
  // The 32-bit counter lets the loop pass 0xFFFF and end. It starts at 1 because a unit of 0 would
  // make an empty string.
  for (uint32_t u = 1; u <= 0xFFFF; ++u) {
    const wchar_t a[2] = {static_cast<wchar_t>(u), 0};
    wchar_t upper[2] = {a[0], 0}, lower[2] = {a[0], 0};
    ::CharUpperBuffW(upper, 1);
    ::CharLowerBuffW(lower, 1);
    // Case pairs often lie 32 apart (A is 65, a is 97) or side by side (0x100 and 0x101); the
    // runtime's and the system's own mappings add the rest. For small u, u - 32 wraps to a huge
    // value, which the range check below skips.
    const uint32_t others[] = {u + 1, u - 1, u + 32, u - 32, static_cast<uint32_t>(towupper(a[0])),
                               static_cast<uint32_t>(towlower(a[0])), upper[0], lower[0]};
    for (uint32_t v : others) {
      if (v == 0 || v > 0xFFFF) continue;
      const wchar_t b[2] = {static_cast<wchar_t>(v), 0};
      // Checked in both directions: a fold that split equal names would make the index miss an
      // entry, and one that merged different names would treat them as the same key.
      ASSERT_EQ(KxStrICmp(a, b) == 0, KxFoldCase(a[0]) == KxFoldCase(b[0])) << std::hex << u << " " << v;
    }
  }
}

}  // namespace
