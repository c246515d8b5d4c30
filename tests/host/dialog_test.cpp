// The main dialog: its template, the control in place of the placeholder, the anchored
// layout, and the commands that need no other operation of the control.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DocumentChecks.h"
#include "HostFixture.h"
#include "StressTest.h"
#include "TempFiles.h"
#include "TextFile.h"
#include "window/WindowFixture.h"

namespace {

// An item of an extended dialog template as compiled into the module.
struct TemplateItem {
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;
  DWORD id;
  std::wstring cls;  // class name, or "#128" and so on for an ordinal
  std::wstring caption;
};
struct DialogTemplate {
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;
  std::wstring caption, face;
  WORD points;
  std::vector<TemplateItem> items;
};

const WORD* ReadSzOrOrd(const WORD* p, std::wstring& out) {
  if (*p == 0xFFFF) {
    out = L"#" + std::to_wstring(p[1]);
    return p + 2;
  }
  out.clear();
  while (*p) out += static_cast<wchar_t>(*p++);
  return p + 1;
}
const WORD* Align4(const WORD* p) {
  return reinterpret_cast<const WORD*>((reinterpret_cast<uintptr_t>(p) + 3) & ~uintptr_t(3));
}

bool LoadTemplate(DialogTemplate& t) {
  HRSRC r = ::FindResourceW(nullptr, MAKEINTRESOURCEW(IDD_MAINDLG), reinterpret_cast<LPCWSTR>(RT_DIALOG));
  if (!r) return false;
  const WORD* p = static_cast<const WORD*>(::LockResource(::LoadResource(nullptr, r)));
  if (!p || p[0] != 1 || p[1] != 0xFFFF) return false;  // an extended template
  const BYTE* b = reinterpret_cast<const BYTE*>(p);
  DWORD help;
  std::memcpy(&help, b + 4, 4);
  std::memcpy(&t.exStyle, b + 8, 4);
  std::memcpy(&t.style, b + 12, 4);
  WORD count;
  std::memcpy(&count, b + 16, 2);
  std::memcpy(&t.x, b + 18, 2);
  std::memcpy(&t.y, b + 20, 2);
  std::memcpy(&t.cx, b + 22, 2);
  std::memcpy(&t.cy, b + 24, 2);
  p = reinterpret_cast<const WORD*>(b + 26);
  std::wstring menu, cls;
  p = ReadSzOrOrd(p, menu);
  p = ReadSzOrOrd(p, cls);
  p = ReadSzOrOrd(p, t.caption);
  if (!menu.empty() || !cls.empty()) return false;
  if (t.style & DS_SETFONT) {
    t.points = p[0];
    p += 3;  // points, weight, italic and charset
    p = ReadSzOrOrd(p, t.face);
  }
  for (WORD i = 0; i < count; ++i) {
    p = Align4(p);
    const BYTE* q = reinterpret_cast<const BYTE*>(p);
    TemplateItem it;
    std::memcpy(&it.exStyle, q + 4, 4);
    std::memcpy(&it.style, q + 8, 4);
    std::memcpy(&it.x, q + 12, 2);
    std::memcpy(&it.y, q + 14, 2);
    std::memcpy(&it.cx, q + 16, 2);
    std::memcpy(&it.cy, q + 18, 2);
    std::memcpy(&it.id, q + 20, 4);
    p = reinterpret_cast<const WORD*>(q + 24);
    p = ReadSzOrOrd(p, it.cls);
    p = ReadSzOrOrd(p, it.caption);
    WORD extra = *p++;
    p = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(p) + extra);
    t.items.push_back(it);
  }
  return true;
}

TEST(DialogTemplateTest, IdsCaptionsAndSizes) {
  DialogTemplate t;
  ASSERT_TRUE(LoadTemplate(t));
  EXPECT_EQ(t.style, static_cast<DWORD>(DS_SETFONT | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX));
  EXPECT_EQ(t.exStyle, 0u);
  EXPECT_EQ(t.x, 0);
  EXPECT_EQ(t.y, 0);
  EXPECT_EQ(t.cx, 318);
  EXPECT_EQ(t.cy, 303);
  EXPECT_EQ(t.caption, L"Quelvin");
  EXPECT_EQ(t.face, L"MS Sans Serif");
  EXPECT_EQ(t.points, 8);
  const DWORD button = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  struct Expect {
    DWORD id;
    const wchar_t* cls;
    const wchar_t* caption;
    DWORD style;
    short x, y, cx, cy;
  } expect[] = {
      {1, L"BUTTON", L"SetBkColor", button | BS_DEFPUSHBUTTON, 261, 42, 50, 14},
      {2, L"BUTTON", L"Cancel", button | BS_PUSHBUTTON, 261, 282, 50, 14},
      {57664, L"BUTTON", L"&About...", button | BS_PUSHBUTTON, 261, 193, 50, 14},
      {1000, L"STATIC", L"Static", WS_CHILD | WS_VISIBLE | SS_LEFT | WS_BORDER | WS_GROUP, 7, 7, 241, 216},
      {1002, L"BUTTON", L"OpenFile", button, 261, 7, 50, 14},
      {1003, L"BUTTON", L"TestThread", button, 261, 129, 50, 14},
      {1004, L"BUTTON", L"&Stop", button, 261, 145, 50, 14},
      {1005, L"BUTTON", L"SetFontSize", button, 261, 57, 50, 14},
      {1006, L"BUTTON", L"SingTest", button, 261, 164, 50, 14},
      {1007, L"BUTTON", L"InsertImage", button, 261, 88, 50, 14},
      {1008, L"BUTTON", L"SetUrl", button, 261, 72, 50, 14},
      {1009, L"BUTTON", L"GetRtf", button, 261, 250, 50, 14},
      {1010, L"EDIT", L"",
       WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 7,
       236, 241, 60},
      {1011, L"BUTTON", L"SetRtf", button, 261, 265, 50, 14},
      {1012, L"BUTTON", L"OpenRtf", button, 261, 232, 50, 14},
  };
  ASSERT_EQ(t.items.size(), sizeof(expect) / sizeof(expect[0]));
  for (size_t i = 0; i < t.items.size(); ++i) {
    const TemplateItem& it = t.items[i];
    const Expect& e = expect[i];
    EXPECT_EQ(it.id, e.id) << i;
    // A class by name (any case) or by its ordinal.
    std::wstring cls = it.cls;
    if (cls == L"#128") cls = L"BUTTON";
    if (cls == L"#129") cls = L"EDIT";
    if (cls == L"#130") cls = L"STATIC";
    for (wchar_t& ch : cls) ch = static_cast<wchar_t>(::towupper(ch));
    EXPECT_EQ(cls, e.cls) << i;
    EXPECT_EQ(it.caption, e.caption) << i;
    EXPECT_EQ(it.style, e.style) << i;
    EXPECT_EQ(it.exStyle, 0u) << i;
    EXPECT_EQ(it.x, e.x) << i;
    EXPECT_EQ(it.y, e.y) << i;
    EXPECT_EQ(it.cx, e.cx) << i;
    EXPECT_EQ(it.cy, e.cy) << i;
  }
}

TEST(DialogResourcesTest, IconInTwoSizesAndManifest) {
  for (int size : {32, 16}) {
    HICON icon = static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME),
                                                 IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr) << size;
    ICONINFO info = {};
    ASSERT_TRUE(::GetIconInfo(icon, &info));
    BITMAP bm = {};
    ::GetObjectW(info.hbmMask, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, size);
    if (info.hbmColor) ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    ::DestroyIcon(icon);
  }
  HRSRC m = ::FindResourceW(nullptr, MAKEINTRESOURCEW(1), reinterpret_cast<LPCWSTR>(RT_MANIFEST));
  ASSERT_NE(m, nullptr);
  std::string text(static_cast<const char*>(::LockResource(::LoadResource(nullptr, m))),
                   ::SizeofResource(nullptr, m));
  EXPECT_NE(text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
  EXPECT_NE(text.find("level=\"asInvoker\" uiAccess=\"false\""), std::string::npos);
}

TEST_F(HostTest, ControlTakesThePlaceholdersPlace) {
  Create();
  HWND placeholder = ::GetDlgItem(dlg->m_hWnd, IDC_PLACEHOLDER);
  ASSERT_NE(placeholder, nullptr);
  EXPECT_FALSE(::IsWindowVisible(placeholder) || (::GetWindowLongW(placeholder, GWL_STYLE) & WS_VISIBLE));
  EXPECT_TRUE(::GetWindowLongW(dlg->m_editColor.m_hWnd, GWL_STYLE) & WS_VISIBLE);
  EXPECT_EQ(::GetParent(dlg->m_editColor.m_hWnd), dlg->m_hWnd);
  RECT a = ChildRect(placeholder), b = ChildRect(dlg->m_editColor.m_hWnd);
  EXPECT_TRUE(::EqualRect(&a, &b));
  EXPECT_EQ(dlg->m_editColor.m_dwOptions, 0x201u);
  EXPECT_EQ(dlg->m_editColor.m_nFixedWidth, 3000);
  EXPECT_EQ(dlg->m_editColor.m_undo.GetCapacity(), 128u);
  EXPECT_EQ(dlg->m_editColor.m_pGlobalData, &dlg->m_globalData);
  EXPECT_NE(::SendMessageW(dlg->m_hWnd, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(::SendMessageW(dlg->m_hWnd, WM_GETICON, ICON_SMALL, 0), 0);
  ASSERT_EQ(loop.m_filters.size(), 1u);
  EXPECT_EQ(loop.m_filters[0], static_cast<CMessageFilter*>(dlg.get()));
  ASSERT_EQ(loop.m_idleHandlers.size(), 1u);
  EXPECT_FALSE(dlg->OnIdle());
  EXPECT_EQ(dlg->m_hTestThread, nullptr);
  EXPECT_EQ(dlg->IsTestRunning(), 0);
  // Fifteen children in the order of the anchor table; the default push button clips its
  // siblings, the plain ones do not.
  ASSERT_EQ(dlg->m_layoutChildren.size(), 15u);
  for (size_t i = 0; i < 15; ++i) EXPECT_EQ(dlg->m_layoutChildren[i].window, AnchoredChild(kMainDlgAnchors[i])) << i;
  EXPECT_TRUE(::GetWindowLongW(::GetDlgItem(dlg->m_hWnd, IDOK), GWL_STYLE) & WS_CLIPSIBLINGS);
  EXPECT_FALSE(::GetWindowLongW(::GetDlgItem(dlg->m_hWnd, IDC_OPENFILE), GWL_STYLE) & WS_CLIPSIBLINGS);
}

// Every child follows the anchor table for every size, from its first rectangle, with
// products rounded toward zero; minimising changes nothing and restoring lays out again.
TEST_F(HostTest, ChildrenFollowTheAnchorTables) {
  Create();
  RECT start;
  ::GetWindowRect(dlg->m_hWnd, &start);
  int w0 = start.right - start.left, h0 = start.bottom - start.top;
  std::vector<RECT> base;
  for (const LayoutAnchor& a : kMainDlgAnchors) base.push_back(ChildRect(AnchoredChild(a)));
  auto check = [&](const char* what) {
    RECT now;
    ::GetWindowRect(dlg->m_hWnd, &now);
    int dx = (now.right - now.left) - w0, dy = (now.bottom - now.top) - h0;
    for (size_t i = 0; i < 15; ++i) {
      const LayoutAnchor& a = kMainDlgAnchors[i];
      RECT got = ChildRect(AnchoredChild(a));
      EXPECT_EQ(got.left, base[i].left + a.topLeft.x * dx / 256) << what << " child " << i;
      EXPECT_EQ(got.top, base[i].top + a.topLeft.y * dy / 256) << what << " child " << i;
      EXPECT_EQ(got.right, base[i].right + a.bottomRight.x * dx / 256) << what << " child " << i;
      EXPECT_EQ(got.bottom, base[i].bottom + a.bottomRight.y * dy / 256) << what << " child " << i;
    }
    return std::make_pair(dx, dy);
  };
  struct Size {
    int dw, dh;
  } sizes[] = {{300, 200}, {1, 1}, {-1, -1}, {-37, -53}, {511, 613}, {0, 0}, {129, -3}};
  for (const Size& s : sizes) {
    ::SetWindowPos(dlg->m_hWnd, nullptr, 0, 0, w0 + s.dw, h0 + s.dh, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    std::string what = std::to_string(s.dw) + "x" + std::to_string(s.dh);
    check(what.c_str());
  }
  // One pixel smaller than at the start: an edge with anchor 200 stays, one with 256
  // moves by one pixel.
  ::SetWindowPos(dlg->m_hWnd, nullptr, 0, 0, w0 - 1, h0 - 1, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  auto d = check("one pixel smaller");
  if (d.first == -1) {
    EXPECT_EQ(ChildRect(dlg->m_editColor.m_hWnd).right, base[0].right);
    EXPECT_EQ(ChildRect(::GetDlgItem(dlg->m_hWnd, IDC_OPENFILE)).right, base[2].right - 1);
  }
  // A WM_SIZE for a minimised dialog is ignored; a restore lays out again.
  std::vector<RECT> before;
  for (const LayoutAnchor& a : kMainDlgAnchors) before.push_back(ChildRect(AnchoredChild(a)));
  ::SendMessageW(dlg->m_hWnd, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
  for (size_t i = 0; i < 15; ++i) {
    RECT r = ChildRect(AnchoredChild(kMainDlgAnchors[i]));
    EXPECT_TRUE(::EqualRect(&r, &before[i])) << i;
  }
  ::SendMessageW(dlg->m_hWnd, WM_SIZE, SIZE_RESTORED, 0);
  check("restored");
}

// The tables hold where they make two buttons overlap: SingTest's top edge moves down
// faster than About's, and a tall dialog puts it over About.
TEST_F(HostTest, TallDialogOverlapsSingTestAndAboutAsTheTablesSay) {
  Create();
  RECT start;
  ::GetWindowRect(dlg->m_hWnd, &start);
  ::SetWindowPos(dlg->m_hWnd, nullptr, 0, 0, start.right - start.left, start.bottom - start.top + 900,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT now;
  ::GetWindowRect(dlg->m_hWnd, &now);
  ASSERT_GT(now.bottom - now.top, start.bottom - start.top + 400);  // the screen may bound it
  RECT sing = ChildRect(::GetDlgItem(dlg->m_hWnd, IDC_SINGTEST));
  RECT about = ChildRect(::GetDlgItem(dlg->m_hWnd, ID_APP_ABOUT));
  RECT both;
  EXPECT_TRUE(::IntersectRect(&both, &sing, &about));
}

// When the control cannot be created the dialog still comes up, and the control's window
// is not registered for layout.
TEST_F(HostTest, FailedControlCreateIsNotLaidOut) {
  CTestParent other;
  ASSERT_TRUE(other.CreateParent());
  RECT rc = {0, 0, 50, 50};
  ASSERT_EQ(dlg->m_editColor.Create(other.m_hWnd, rc, &dlg->m_globalData, 0x201, 4, -1, 3000), 1);
  ASSERT_TRUE(dlg->Create(nullptr));
  EXPECT_EQ(dlg->m_bEditCreated, 0);
  EXPECT_EQ(dlg->m_layoutChildren.size(), 14u);
  for (const LayoutChild& c : dlg->m_layoutChildren) EXPECT_NE(c.window, dlg->m_editColor.m_hWnd);
  RECT start;
  ::GetWindowRect(dlg->m_hWnd, &start);
  ::SetWindowPos(dlg->m_hWnd, nullptr, 0, 0, start.right - start.left + 100, start.bottom - start.top + 100,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT r;
  ::GetWindowRect(dlg->m_editColor.m_hWnd, &r);
  EXPECT_EQ(r.right - r.left, 50);
  EXPECT_EQ(::GetParent(dlg->m_editColor.m_hWnd), other.m_hWnd);
  dlg->CloseDialog(2);
  ::DestroyWindow(dlg->m_editColor.m_hWnd);
}

TEST_F(HostTest, AboutClearsAndCollapsesTheSelection) {
  Create();
  TempFolder dir;
  dlg->m_editColor.OpenTextFile(dir.Write(L"a.txt", std::string(300, 'x')).c_str(), -1, 250);
  ASSERT_EQ(dlg->m_editColor.m_nLength, 300u);
  dlg->m_editColor.m_nSelStart = 200;
  dlg->m_editColor.m_nSelLength = 80;
  dlg->m_editColor.m_nAnchor = 280;
  dlg->m_editColor.m_nItemStart = 10;
  dlg->m_editColor.m_nItemEnd = 290;
  EXPECT_EQ(Command(ID_APP_ABOUT), 0);
  const CEditColor& e = dlg->m_editColor;
  EXPECT_EQ(e.m_nLength, 0u);
  EXPECT_EQ(e.m_nCaret, 0u);
  EXPECT_EQ(e.m_nSelStart, 0u);
  EXPECT_EQ(e.m_nSelLength, 0u);
  EXPECT_EQ(e.m_nAnchor, 0u);
  EXPECT_EQ(e.m_nItemStart, 0u);
  EXPECT_EQ(e.m_nItemEnd, 0u);
  EXPECT_EQ(e.m_nFirstRow, 0u);
  EXPECT_EQ(dlg->m_editColor.m_text.GetLength(), 0u);
  EXPECT_EQ(dlg->m_editColor.m_lock.Count(), 0);
}

// SetUrl does nothing; SetBkColor and SetFontSize with no selection change nothing but
// still draw (SetBkColor draws once, SetFontSize not at all).
TEST_F(HostTest, CommandsWithoutSelectionChangeNothing) {
  Create();
  TempFolder dir;
  dlg->m_editColor.OpenTextFile(dir.Write(L"a.txt", "some text").c_str(), -1, 0);
  auto drawsOf = [&](int id) {
    std::srand(11);
    Command(id);
    int next = std::rand();
    std::srand(11);
    for (int n = 0; n < 4; ++n) {
      if (std::rand() == next) return n;
    }
    return -1;
  };
  EXPECT_EQ(drawsOf(IDOK), 1);
  EXPECT_EQ(drawsOf(IDC_SETFONTSIZE), 0);
  Command(IDC_SETURL);
  EXPECT_EQ(dlg->m_editColor.m_nLength, 9u);
  EXPECT_EQ(dlg->m_editColor.m_styleRuns.GetRunCount(), 0u);
}

TEST(FileDialogBufferTest, PathFromTheBuffer) {
  struct Case {
    std::wstring buffer;  // with its NULs
    const wchar_t* expect;
  } cases[] = {
      {std::wstring(L"C:\\dir\\file.txt\0\0", 17), L"C:\\dir\\file.txt"},
      {std::wstring(L"C:\\dir\0one.txt\0two.txt\0\0", 24), L"C:\\dir\\one.txt"},
      {std::wstring(L"C:\\dir\\\0\0", 9), L""},
      {std::wstring(L"nofolder\0\0", 10), L""},
      {std::wstring(L"\0\0", 2), L""},
  };
  for (const Case& c : cases) {
    std::vector<wchar_t> buf(64, 0);
    std::copy(c.buffer.begin(), c.buffer.end(), buf.begin());
    EXPECT_EQ(std::wstring(PathFromFileDialogBuffer(buf.data(), 64).GetString()), c.expect);
  }
  // A buffer with no terminator inside its capacity gives nothing and reads nothing past it.
  std::vector<wchar_t> full(16, L'a');
  full[3] = L'\\';
  EXPECT_TRUE(PathFromFileDialogBuffer(full.data(), 16).IsEmpty());
  // A second string that runs to the end of the buffer is not used.
  std::wstring two(L"C:\\d\\f\0xyz", 10);
  EXPECT_EQ(std::wstring(PathFromFileDialogBuffer(two.data(), 10).GetString()), L"C:\\d\\f");
}

TEST(RtfFileTextTest, BytesUpToTheFirstNul) {
  TempFolder dir;
  struct Case {
    std::string bytes;
    const wchar_t* expect;
  } cases[] = {
      {"{\\rtf1 hello}", L"{\\rtf1 hello}"},
      {std::string("{\\rtf1 a\0b}", 11), L"{\\rtf1 a"},
      {"", L""},
  };
  for (const Case& c : cases) {
    CString text = L"old";
    EXPECT_EQ(ReadAnsiFileText(dir.Write(L"r.rtf", c.bytes).c_str(), text), 1);
    EXPECT_EQ(std::wstring(text.GetString()), c.expect);
  }
  CString text = L"old";
  EXPECT_EQ(ReadAnsiFileText(dir.Path(L"missing.rtf").c_str(), text), 0);
  EXPECT_TRUE(text.IsEmpty());
  // A file of 0xFFFFFFFF bytes would need a buffer of n + 1, which is 0 in 32 bits: it is
  // refused, not read into a buffer too small.
  std::wstring big = dir.Write(L"big.rtf", "{\\rtf1 x}");
  HANDLE h = ::CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LARGE_INTEGER at;
  at.QuadPart = 0xFFFFFFFFll;
  ASSERT_TRUE(::SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
  ASSERT_TRUE(::SetEndOfFile(h));
  ::CloseHandle(h);
  text = L"old";
  EXPECT_EQ(ReadAnsiFileText(big.c_str(), text), 0);
  EXPECT_TRUE(text.IsEmpty());
}

// Each filter is one entry, label and pattern, ended by an empty string; the image
// filter's pattern lists every file.
TEST(FileFilterTest, OneEntryEach) {
  struct Case {
    const wchar_t* filter;
    const wchar_t* pattern;
  } cases[] = {{kTextFileFilter, L"*.txt;"}, {kRtfFileFilter, L"*.rtf;"}, {kImageFileFilter, L"*.*"}};
  for (const Case& c : cases) {
    const wchar_t* label = c.filter;
    const wchar_t* pattern = label + wcslen(label) + 1;
    EXPECT_STREQ(label, L"\x6240\x6709\x6587\x4EF6");
    EXPECT_STREQ(pattern, c.pattern);
    EXPECT_EQ(pattern[wcslen(pattern) + 1], L'\0');
  }
}

TEST(StressLineTest, PassLineFormat) {
  RecursiveLock lock;
  wchar_t line[96];
  FormatPassLine(line, 96, 1, 3, lock);
  EXPECT_STREQ(line, L"runcount:1, Operate Is:3, 0, 0\r\n");
  lock.Lock();
  lock.Lock();
  FormatPassLine(line, 96, 12, 7, lock);
  EXPECT_STREQ(line, L"runcount:12, Operate Is:7, 2, 2\r\n");
  lock.Unlock();
  lock.Unlock();
}

}  // namespace

namespace {

std::wstring PaneText(HWND dialog) {
  HWND pane = ::GetDlgItem(dialog, IDC_RTFPANE);
  std::wstring s(static_cast<size_t>(::GetWindowTextLengthW(pane)) + 1, L'\0');
  s.resize(static_cast<size_t>(::GetWindowTextW(pane, &s[0], static_cast<int>(s.size()))));
  return s;
}

// GetRtf writes the selection's RTF into the pane (nothing without a selection); SetRtf
// imports the whole pane, however long, at the caret.
TEST_F(HostTest, GetRtfAndSetRtfThroughThePane) {
  Create();
  TempFolder dir;
  CEditColor& e = dlg->m_editColor;
  e.OpenTextFile(dir.Write(L"a.txt", "alpha beta gamma").c_str(), -1, 0);
  ::SetDlgItemTextW(dlg->m_hWnd, IDC_RTFPANE, L"untouched");
  Command(IDC_GETRTF);
  EXPECT_EQ(PaneText(dlg->m_hWnd), L"untouched");
  e.SetSelection(6, 4, 0);
  ASSERT_EQ(e.m_nSelLength, 4u);
  Command(IDC_GETRTF);
  std::wstring rtf = PaneText(dlg->m_hWnd);
  EXPECT_EQ(rtf.compare(0, 6, L"{\\rtf1"), 0) << std::string(rtf.begin(), rtf.end());
  EXPECT_NE(rtf.find(L"beta"), std::wstring::npos);
  EXPECT_EQ(rtf.find(L"gamma"), std::wstring::npos);

  std::wstring body;
  for (int i = 0; i < 400; ++i) body += L"word" + std::to_wstring(i) + L" ";
  ::SetDlgItemTextW(dlg->m_hWnd, IDC_RTFPANE, (L"{\\rtf1 " + body + L"END}").c_str());
  e.SetSelection(0, 0, 0);
  Command(IDC_SETRTF);
  std::wstring text = DocumentText(e);
  EXPECT_EQ(e.m_nLength, text.size());
  EXPECT_NE(text.find(L"word399 END"), std::wstring::npos);  // all of the pane arrived
  EXPECT_NE(text.find(L"alpha beta gamma"), std::wstring::npos);
}

}  // namespace

namespace {

// SetBkColor draws its colour from HighlightColors on every press; SetFontSize takes 9
// when its first draw is 9 or more, else a second draw (clamped by the control to
// 9..36). Any notification code runs a handler.
TEST_F(HostTest, SetBkColorAndSetFontSizeDrawAsTheySay) {
  Create();
  TempFolder dir;
  CEditColor& e = dlg->m_editColor;
  e.OpenTextFile(dir.Write(L"a.txt", "colour and size of a selection").c_str(), -1, 0);
  for (unsigned seed = 1; seed <= 40; ++seed) {
    e.SetSelection(3, 10, 0);
    ASSERT_EQ(e.m_nSelLength, 10u);
    std::srand(seed);
    COLORREF colour = HighlightColors[std::rand() % 6];
    int r = std::rand() % 36;
    int size = r < 9 ? std::rand() % 36 : 9;
    size = size < 9 ? 9 : size;
    std::srand(seed);
    ::SendMessageW(dlg->m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, seed % 2 ? BN_CLICKED : 0x300), 0);
    Command(IDC_SETFONTSIZE);
    StyleRecord st;
    st.Zero();
    ASSERT_TRUE(e.m_styleRuns.GetStyleAt(5, &st, nullptr, nullptr)) << seed;
    EXPECT_EQ(KxRgb(st.backR, st.backG, st.backB), colour) << seed;
    EXPECT_EQ(static_cast<int>(st.size), size) << seed;
  }
}

}  // namespace

namespace {

std::wstring g_told;
int g_toldTimes = 0;
int WINAPI RecordMessage(HWND, LPCWSTR text, LPCWSTR caption, UINT) {
  g_told = std::wstring(caption) + L": " + text;
  ++g_toldTimes;
  return IDOK;
}

// OpenFile with a file too large to open tells the user so and leaves the document as it
// was; a file that loads tells nothing.
TEST_F(HostTest, OpenFileTellsOfAFileTooLarge) {
  Create();
  TempFolder dir;
  dlg->m_pfnMessageBox = RecordMessage;
  g_told.clear();
  g_toldTimes = 0;
  CEditColor& e = dlg->m_editColor;
  EXPECT_EQ(dlg->OpenTextFileInControl(dir.Write(L"a.txt", "small text").c_str()), TextFileOpened);
  EXPECT_EQ(g_toldTimes, 0);
  EXPECT_EQ(e.m_nLength, 10u);
  const std::wstring huge = dir.WriteSparse(L"huge.txt", "\xFF\xFE" "A\0", 0x100000004ll);
  EXPECT_EQ(dlg->OpenTextFileInControl(huge.c_str()), TextFileTooLarge);
  EXPECT_EQ(g_toldTimes, 1);
  EXPECT_EQ(g_told, std::wstring(L"Quelvin: ") + kFileTooLargeText);
  EXPECT_EQ(e.m_nLength, 10u);
  EXPECT_EQ(e.m_lock.Count(), 0);
}

}  // namespace
