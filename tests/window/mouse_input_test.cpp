// The mouse through window messages on a real control: clicks, Shift+click, dragging with
// the capture, double-click and dragging by words, links and images, Ctrl+click opening
// through the stub program of the test prefix, the wheel, and the cursor.
#include <windows.h>

#include "InputFixture.h"
#include "OpenStub.h"

namespace {

TEST_F(InputTest, ClickShiftClickAndDrag) {
  SetText(L"alpha beta gamma\r\nsecond line here");
  Click(WM_LBUTTONDOWN, WM_LBUTTONUP, PointOf(6, 1));
  EXPECT_EQ(Caret(), 6u);
  EXPECT_EQ(edit.m_nSelLength, 0u);
  EXPECT_EQ(GetCapture(), nullptr);

  KeyDown(VK_SHIFT);
  Click(WM_LBUTTONDOWN, WM_LBUTTONUP, PointOf(10, 1), MK_LBUTTON | MK_SHIFT);
  KeyUp(VK_SHIFT);
  EXPECT_EQ(Sel(), std::make_pair(6u, 4u)) << "Shift extends from the anchor";
  Click(WM_LBUTTONDOWN, WM_LBUTTONUP, PointOf(2, 1));
  EXPECT_EQ(Caret(), 2u);
  EXPECT_EQ(edit.m_nSelLength, 0u) << "a click without Shift collapses";

  // A drag from the second line up into the first: whole characters between the press
  // point and the pointer.
  POINT from = PointOf(24, 1), to = PointOf(3, 1);
  Post(WM_LBUTTONDOWN, MK_LBUTTON, Point(from.x, from.y));
  EXPECT_EQ(GetCapture(), edit.m_hWnd);
  Post(WM_MOUSEMOVE, MK_LBUTTON, Point(to.x + 1, to.y));
  EXPECT_EQ(Sel(), std::make_pair(3u, 21u));
  EXPECT_EQ(Caret(), 3u);
  Post(WM_LBUTTONUP, 0, Point(to.x + 1, to.y));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(Sel(), std::make_pair(3u, 21u));
  // Moves without the capture do nothing.
  Post(WM_MOUSEMOVE, 0, Point(from.x, from.y));
  EXPECT_EQ(Sel(), std::make_pair(3u, 21u));
}

TEST_F(InputTest, DoubleClickSelectsWordsAndLinksAndDragsByWords) {
  SetText(L"one two three http://x.org/a?b=c four");
  Click(WM_LBUTTONDBLCLK, WM_LBUTTONUP, PointOf(5));
  EXPECT_EQ(Sel(), std::make_pair(4u, 3u)) << "the word";
  Click(WM_LBUTTONDBLCLK, WM_LBUTTONUP, PointOf(20));
  EXPECT_EQ(Sel(), std::make_pair(14u, 18u)) << "the whole link";

  // Double-click on "two", then drag right into "three" and left into "one".
  POINT p = PointOf(5);
  Post(WM_LBUTTONDBLCLK, MK_LBUTTON, Point(p.x, p.y));
  EXPECT_EQ(GetCapture(), edit.m_hWnd);
  EXPECT_EQ(edit.m_bItemDrag, 1);
  POINT q = PointOf(10);
  Post(WM_MOUSEMOVE, MK_LBUTTON, Point(q.x, q.y));
  EXPECT_EQ(Sel(), std::make_pair(4u, 9u)) << "two three, whole words";
  q = PointOf(1);
  Post(WM_MOUSEMOVE, MK_LBUTTON, Point(q.x, q.y));
  EXPECT_EQ(Sel(), std::make_pair(0u, 7u)) << "one two: the first word stays selected";
  Post(WM_LBUTTONUP, 0, Point(q.x, q.y));
  EXPECT_EQ(edit.m_bItemDrag, 0);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(InputTest, ButtonUpFoundBusyStillReleasesTheCapture) {
  SetText(L"some text");
  POINT p = PointOf(2);
  Post(WM_LBUTTONDBLCLK, MK_LBUTTON, Point(p.x, p.y));
  ASSERT_EQ(GetCapture(), edit.m_hWnd);
  {
    LockHolder busy(edit.m_lock);
    Post(WM_LBUTTONUP, 0, Point(p.x, p.y));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(edit.m_bItemDrag, 0);
  }
  Type(L"!");
  EXPECT_EQ(Text(), L"! text") << "typing works again after the drag: the word is replaced";
}

TEST_F(InputTest, CtrlClickBelowTheTextLeavesNoStaleItem) {
  SetText(L"first second");
  Click(WM_LBUTTONDBLCLK, WM_LBUTTONUP, PointOf(8));
  EXPECT_EQ(Sel(), std::make_pair(6u, 6u));
  // Ctrl+click below the last line: an empty selection at the end, and a drag from there
  // grows by words towards the pointer, not by the word clicked before.
  KeyDown(VK_CONTROL);
  Post(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, Point(300, 250));
  EXPECT_EQ(Sel(), std::make_pair(12u, 0u));
  EXPECT_EQ(edit.m_nItemStart, 12u);
  EXPECT_EQ(edit.m_nItemEnd, 12u);
  POINT q = PointOf(8);
  Post(WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, Point(q.x, q.y));
  EXPECT_EQ(Sel(), std::make_pair(6u, 6u));
  q = PointOf(2);
  Post(WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, Point(q.x, q.y));
  EXPECT_EQ(Sel(), std::make_pair(0u, 12u));
  Post(WM_LBUTTONUP, 0, Point(q.x, q.y));
  KeyUp(VK_CONTROL);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(InputTest, TheWheelScrolls) {
  std::wstring text;
  for (int i = 0; i < 200; ++i) text += L"line " + std::to_wstring(i) + L"\r\n";
  SetText(text);
  EXPECT_EQ(edit.m_nFirstRow, 0u);
  Post(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), Point(100, 100));
  const uint32_t down = edit.m_nFirstRow;
  EXPECT_GT(down, 0u);
  Post(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), Point(100, 100));
  EXPECT_GT(edit.m_nFirstRow, down);
  Post(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), Point(100, 100));
  Post(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), Point(100, 100));
  EXPECT_EQ(edit.m_nFirstRow, 0u);
  EXPECT_EQ(Caret(), 0u) << "the wheel does not move the caret";
}

// Ctrl+click on a link and on an image start the stub with exactly the expected argument
// and move neither the caret nor the selection.
class CtrlClickTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    ASSERT_TRUE(StubIsRegistered()) << "the test prefix must send .htm and .bmp to the stub (kx_prepare_prefix)";
    ASSERT_TRUE(InstallOpenStub());
  }
  void CtrlClick(POINT p) {
    KeyDown(VK_CONTROL);
    Click(WM_LBUTTONDOWN, WM_LBUTTONUP, p, MK_LBUTTON | MK_CONTROL);
    KeyUp(VK_CONTROL);
  }
  // An image from a file (Wine shows the host's root as drive Z:).
  int FileImage() { return data.m_imageTable.AddImage(L"Z:" KX_FIXTURE_DIR "/quads_300x200.bmp"); }
  // The text "a<image>b", the caret at 0.
  void PutImage(int image) {
    ASSERT_GE(image, 0);
    SetText(L"ab");
    edit.SetSelection(1, 0, 0);
    EXPECT_EQ(edit.InsertImage(image), 1);
    edit.SetSelection(0, 0, 0);
  }
};

TEST_F(CtrlClickTest, OpensLinksAndImageFiles) {
  StubLog log;
  SetText(L"see www.example.com/a\"b and more");
  edit.SetSelection(1, 0, 0);
  CtrlClick(PointOf(10));
  EXPECT_EQ(Caret(), 1u);
  EXPECT_EQ(edit.m_nSelLength, 0u);
  std::vector<StubRun> runs = log.WaitFor(1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].argc, 2);
  ASSERT_EQ(runs[0].args.size(), 1u);
  EXPECT_EQ(runs[0].args[0], "http://www.example.com/a%22b");

  const int fileImage = FileImage();
  PutImage(fileImage);
  CtrlClick(PointOf(1));
  EXPECT_EQ(Caret(), 0u);
  runs = log.WaitFor(2);
  ASSERT_EQ(runs.size(), 2u);
  ASSERT_EQ(runs[1].args.size(), 1u);
  std::wstring stored = data.m_imageTable.GetImagePath(fileImage);
  EXPECT_EQ(runs[1].args[0], StubEscaped(stored));
  // A plain letter opens nothing (at its left edge: its middle may round to the image).
  POINT letter = PointOf(0, 1);
  letter.x += 1;
  CtrlClick(letter);
  EXPECT_EQ(log.WaitFor(3, 1000).size(), 2u);
  // An image from the module's resources has no file: nothing is opened.
  PutImage(data.m_imageTable.AddImageFromResource(L"QUADS", L"KXIMAGE"));
  CtrlClick(PointOf(1));
  EXPECT_EQ(log.WaitFor(3, 1000).size(), 2u);
  EXPECT_EQ(Caret(), 0u);
}

TEST_F(CtrlClickTest, DoesNotWaitForTheProgram) {
  StubLog log;
  SetEnvironmentVariableW(L"KX_OPEN_STUB_DELAY_MS", L"3000");
  SetText(L"at http://x.org/slow now");
  CtrlClick(PointOf(8));
  SetEnvironmentVariableW(L"KX_OPEN_STUB_DELAY_MS", nullptr);
  // The click has returned and the lock is free while the program is still starting.
  EXPECT_TRUE(log.Read().empty());
  std::atomic<int> free{0};
  std::thread other([&] {
    if (edit.m_lock.TryLock()) {
      free = 1;
      edit.m_lock.Unlock();
    }
  });
  other.join();
  EXPECT_EQ(free.load(), 1);
  std::vector<StubRun> runs = log.WaitFor(1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].args, std::vector<std::string>{"http://x.org/slow"});
}

TEST_F(InputTest, CursorFollowsCtrlOverLinks) {
  SetText(L"go http://x.org now");
  parent.Show();
  auto cursorAt = [&](POINT client) {
    POINT screen = client;
    ClientToScreen(edit, &screen);
    SetCursorPos(screen.x, screen.y);
    // A posted message carries the cursor position that GetMessagePos gives its handler.
    Post(WM_SETCURSOR, reinterpret_cast<WPARAM>(edit.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return GetCursor();
  };
  HCURSOR hand = LoadCursorW(nullptr, IDC_HAND), beam = LoadCursorW(nullptr, IDC_IBEAM);
  KeyDown(VK_CONTROL);
  EXPECT_EQ(cursorAt(PointOf(6)), hand);
  EXPECT_EQ(cursorAt(PointOf(1)), beam);
  POINT past = PointOf(18);
  past.x += 80;
  EXPECT_EQ(cursorAt(past), beam) << "past the end of the line";
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  EXPECT_EQ(cursorAt({-5, 10}), arrow) << "outside the client area";
  KeyUp(VK_CONTROL);
  EXPECT_EQ(cursorAt(PointOf(6)), beam);
  // With the mouse still over the link, Ctrl alone turns the cursor into the hand and
  // back at once.
  KeyDown(VK_CONTROL);
  EXPECT_EQ(GetCursor(), hand);
  KeyUp(VK_CONTROL);
  EXPECT_EQ(GetCursor(), beam);
  EXPECT_EQ(cursorAt({-5, 10}), arrow);

  // An image is an item too.
  const std::wstring path = L"Z:" KX_FIXTURE_DIR "/quads_300x200.bmp";
  int image = data.m_imageTable.AddImage(path.c_str());
  ASSERT_GE(image, 0);
  edit.SetSelection(1, 0, 0);
  ASSERT_EQ(edit.InsertImage(image), 1);  // "g<image>o http://x.org now"
  KeyDown(VK_CONTROL);
  EXPECT_EQ(cursorAt(PointOf(1)), hand);
  EXPECT_EQ(cursorAt(PointOf(0, 1)), beam);
  KeyUp(VK_CONTROL);
  EXPECT_EQ(cursorAt(PointOf(1)), beam);
}

}  // namespace

namespace {

// A double-click's item drag whose capture is taken away before its button-up (another
// window captured the mouse): the next plain press drags by characters again.
TEST_F(InputTest, PressAfterALostCaptureDragsByCharacters) {
  SetText(L"first second third");
  Click(WM_LBUTTONDBLCLK, 0, PointOf(8));
  ASSERT_EQ(Sel(), std::make_pair(6u, 6u));
  ASSERT_EQ(GetCapture(), edit.m_hWnd);
  ReleaseCapture();
  POINT from = PointOf(2, 1), to = PointOf(15, 1);
  Post(WM_LBUTTONDOWN, MK_LBUTTON, Point(from.x, from.y));
  Post(WM_MOUSEMOVE, MK_LBUTTON, Point(to.x, to.y));
  EXPECT_EQ(Sel(), std::make_pair(2u, 13u)) << "characters from the press point, not words around the old item";
  Post(WM_LBUTTONUP, 0, Point(to.x, to.y));
  EXPECT_EQ(edit.m_bItemDrag, 0);
}

// Dragging past the bottom and the top edge lays out and scrolls as the mouse moves; the
// selection keeps the press point and ends at the pointer's line, which stays in view.
TEST_F(InputTest, DraggingPastTheEdgesScrolls) {
  std::wstring text;
  for (int i = 0; i < 300; ++i) text += L"row " + std::to_wstring(i % 10) + L"\r\n";  // 7 units
  SetText(text);
  POINT from = PointOf(2, 1);
  Post(WM_LBUTTONDOWN, MK_LBUTTON, Point(from.x, from.y));
  uint32_t lastFirst = 0;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    Post(WM_MOUSEMOVE, MK_LBUTTON, Point(from.x, edit.m_nClientHeight + 20));
    EXPECT_GT(edit.m_nFirstRow, lastFirst) << "each move below the edge scrolls further";
    lastFirst = edit.m_nFirstRow;
    EXPECT_FALSE(edit.IsCaretLineHidden(Caret()));
    EXPECT_EQ(edit.m_nSelStart, 2u);
    EXPECT_EQ(edit.m_nSelStart + edit.m_nSelLength, Caret());
  }
  EXPECT_GT(edit.m_lines.LineFromPosition(Caret(), 0), 20u);
  // Above the top edge, left of the text: back up, at the start of a line.
  Post(WM_MOUSEMOVE, MK_LBUTTON, Point(-40, -20));
  EXPECT_LT(edit.m_nFirstRow, lastFirst);
  EXPECT_FALSE(edit.IsCaretLineHidden(Caret()));
  EXPECT_EQ(Caret() % 7, 0u);
  EXPECT_EQ(edit.m_nSelStart, 2u);
  Post(WM_LBUTTONUP, 0, 0);
  EXPECT_EQ(GetCapture(), nullptr);
}

// A Ctrl+click that opens nothing (or a link) leaves the caret alone, also the side of a
// line boundary it is shown on: Down then goes on from the caret's own line.
TEST_F(InputTest, CtrlClickKeepsTheCaretsLineSide) {
  std::wstring text;
  for (int i = 0; i < 60; ++i) text += L"word ";
  SetText(text);
  ASSERT_GE(edit.m_lines.LineCount(), 4u) << "the text wraps";
  const uint32_t boundary = edit.m_lines.LineStart(1);
  for (uint8_t side : {0, 1}) {
    SCOPED_TRACE(side);
    {
      KxLockGuard g(edit.m_lock);
      edit.m_nCaret = edit.m_nAnchor = boundary;
      edit.m_nSelLength = 0;
      edit.m_bCaretLineStart = side;
      edit.UpdateCaret(1);
    }
    // In the middle of a word of the third line: nothing to open there.
    KeyDown(VK_CONTROL);
    Click(WM_LBUTTONDOWN, WM_LBUTTONUP, PointOf(edit.m_lines.LineStart(2) + 2), MK_LBUTTON | MK_CONTROL);
    KeyUp(VK_CONTROL);
    EXPECT_EQ(Caret(), boundary);
    EXPECT_EQ(edit.m_bCaretLineStart, side);
    Press(VK_DOWN);
    EXPECT_EQ(edit.m_lines.LineOfPosition(Caret(), edit.m_bCaretLineStart), side ? 2u : 1u);
  }
}

// A parent that records the click notifications it gets.
struct NotifySeen {
  UINT message = 0;
  std::wstring text;
  int count = 0;
};
NotifySeen g_notify;
WNDPROC g_parentProc = nullptr;

LRESULT CALLBACK RecordNotify(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == CEditColor::LinkClickNotify || msg == CEditColor::ImageClickNotify) {
    g_notify.message = msg;
    g_notify.text = reinterpret_cast<const wchar_t*>(wp);
    ++g_notify.count;
    return 0;
  }
  return CallWindowProcW(g_parentProc, w, msg, wp, lp);
}

// With the notify flags set, Ctrl+click hands the link's own text or the image's path to
// the parent and starts nothing.
TEST_F(CtrlClickTest, NotifiesTheParentInsteadWhenAsked) {
  StubLog log;
  g_notify = NotifySeen();
  g_parentProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordNotify)));
  edit.m_bNotifyLinkClick = 1;
  edit.m_bNotifyImageClick = 1;
  SetText(L"see www.example.com/a\"b and more");
  CtrlClick(PointOf(10));
  EXPECT_EQ(g_notify.count, 1);
  EXPECT_EQ(g_notify.message, UINT{CEditColor::LinkClickNotify});
  EXPECT_EQ(g_notify.text, L"www.example.com/a\"b") << "the link as it stands";

  const int image = FileImage();
  PutImage(image);
  CtrlClick(PointOf(1));
  EXPECT_EQ(g_notify.count, 2);
  EXPECT_EQ(g_notify.message, UINT{CEditColor::ImageClickNotify});
  EXPECT_EQ(g_notify.text, std::wstring(data.m_imageTable.GetImagePath(image)));
  EXPECT_EQ(Caret(), 0u);
  SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_parentProc));
  EXPECT_TRUE(log.WaitFor(1, 1000).empty()) << "nothing is started";
}

}  // namespace
