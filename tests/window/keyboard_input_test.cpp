// Keys and typing through window messages on a real control: WM_CHAR with typing merge in
// the undo history, surrogate pairs, Enter, Tab and Backspace, the key table row by row,
// the remembered column, overwrite mode, AltGr, and messages dropped while another
// thread holds the lock.
#include <functional>

#include "ClipboardFixture.h"
#include "InputFixture.h"

namespace {

const wchar_t kEmoji[] = L"\U0001F600";  // U+D83D U+DE00

TEST_F(InputTest, TypingAParagraphAndItsUndoSteps) {
  Type(L"abc def");
  Post(WM_CHAR, 13, 1);
  Type(L"\u4E2D\u6587");
  Type(kEmoji);
  Type(L"\tx");
  Post(WM_CHAR, 8, 1);  // Backspace removes the x
  const std::wstring typed = std::wstring(L"abc def\r\n\u4E2D\u6587") + kEmoji + L"\t";
  EXPECT_EQ(Text(), typed);
  EXPECT_EQ(edit.m_nLength, typed.size());
  EXPECT_EQ(Caret(), typed.size());
  EXPECT_EQ(edit.m_bCaretLineStart, 0) << "deleting one character clears the affinity";

  // Each run of one class is one step; Enter is one of its own, Backspace too.
  const std::vector<std::wstring> afterUndo = {
      typed + L"x",
      typed,
      std::wstring(L"abc def\r\n\u4E2D\u6587") + kEmoji,
      L"abc def\r\n\u4E2D\u6587",
      L"abc def\r\n",
      L"abc def",
      L"abc ",
      L"abc",
      L"",
  };
  for (const std::wstring& expected : afterUndo) {
    Press('Z', 1);
    EXPECT_EQ(Text(), expected);
  }
  EXPECT_TRUE(edit.m_undo.IsAtStart());
  // Ctrl+Shift+Z does them again, Ctrl+Y does nothing.
  Press('Y', 1);
  EXPECT_EQ(Text(), L"");
  Press('Z', 1, 1);
  Press('Z', 1, 1);
  EXPECT_EQ(Text(), L"abc ");
}

TEST_F(InputTest, TypingOverASelectionIsOneStep) {
  SetText(L"hello world");
  edit.SetSelection(6, 5, 0);
  Type(L"X");
  EXPECT_EQ(Text(), L"hello X");
  EXPECT_EQ(Caret(), 7u);
  Type(L"YZ");
  EXPECT_EQ(Text(), L"hello XYZ");
  // Typing of one class goes on in the step of the deletion: one Undo restores the
  // selection's text.
  Press('Z', 1);
  EXPECT_EQ(Text(), L"hello world");
  Press('Z', 1, 1);
  EXPECT_EQ(Text(), L"hello XYZ");
  // Another class after it is a step of its own.
  Type(L" ");
  Press('Z', 1);
  EXPECT_EQ(Text(), L"hello XYZ");
}

TEST_F(InputTest, SurrogatePairsArriveAsTwoChars) {
  Post(WM_CHAR, 0xD83D, 1);
  EXPECT_EQ(Text(), L"") << "a high surrogate waits for its partner";
  EXPECT_EQ(edit.m_chPendingHigh, 0xD83D);
  Post(WM_CHAR, 'a', 1);
  EXPECT_EQ(Text(), L"a");
  EXPECT_EQ(edit.m_chPendingHigh, 0xD83D) << "it stays pending";
  Post(WM_CHAR, 0xDE00, 1);
  EXPECT_EQ(Text(), std::wstring(L"a") + kEmoji);
  EXPECT_EQ(edit.m_chPendingHigh, 0);
  EXPECT_EQ(Caret(), 3u);
  // The pair goes as one character: one Backspace removes both units.
  Post(WM_CHAR, 8, 1);
  EXPECT_EQ(Text(), L"a");
}

TEST_F(InputTest, EnterAndItsUndoWithoutMultiLine) {
  Type(L"ab");
  Post(WM_CHAR, 13, 1);
  EXPECT_EQ(Text(), L"ab\r\n");
  EXPECT_EQ(Caret(), 4u);
  Post(WM_CHAR, 8, 1);
  EXPECT_EQ(Text(), L"ab") << "Backspace after Enter removes CR LF";

  CEditColor single;
  RECT rc = {10, 320, 410, 360};
  ASSERT_EQ(single.Create(parent, rc, &data, OptionDetectUrls, 16, -1, 3000), 1);
  for (wchar_t c : std::wstring(L"xyz")) single.SendMessage(WM_CHAR, c, 1);
  single.SetSelection(1, 1, 0);
  single.SendMessage(WM_CHAR, 13, 1);
  KxLockGuard g(single.m_lock);
  KxChar buf[8] = {};
  single.m_text.GetText(0, buf, single.m_nLength);
  EXPECT_EQ(std::wstring(buf, single.m_nLength), L"xz") << "the selection goes, nothing is inserted";
}

TEST_F(InputTest, IgnoredCharacters) {
  struct Case {
    UINT unit;
    int ctrl;
    int typed;
  };
  // With Ctrl held only control units are dropped: AltGr is Ctrl+Alt.
  const Case cases[] = {
      {'@', 1, 1}, {'{', 1, 1}, {'\\', 1, 1}, {0x20AC, 1, 1}, {0x16, 1, 0}, {0x01, 1, 0}, {0x7F, 1, 0},
      {0x1B, 0, 0}, {0x13, 0, 0}, {0x10, 0, 0}, {'q', 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    SetText(L"");
    if (c.ctrl) KeyDown(VK_CONTROL);
    Post(WM_CHAR, c.unit, 1);
    if (c.ctrl) KeyUp(VK_CONTROL);
    EXPECT_EQ(Text(), c.typed ? std::wstring(1, static_cast<wchar_t>(c.unit)) : std::wstring());
  }
  // While the control has the mouse captured (a drag) nothing is typed; once the capture
  // is taken away from it, or the button is up, typing goes on.
  SetText(L"ab");
  Post(WM_LBUTTONDOWN, MK_LBUTTON, Point(PointOf(1, 1).x + 1, PointOf(1, 1).y));
  ASSERT_EQ(GetCapture(), edit.m_hWnd);
  Post(WM_CHAR, 'k', 1);
  EXPECT_EQ(Text(), L"ab");
  SetCapture(parent);
  Post(WM_CHAR, 'k', 1);
  EXPECT_EQ(Text(), L"akb");
  ReleaseCapture();
  Post(WM_LBUTTONDOWN, MK_LBUTTON, Point(PointOf(1, 1).x + 1, PointOf(1, 1).y));
  Post(WM_CHAR, 'k', 1);
  Post(WM_LBUTTONUP, 0, Point(PointOf(1, 1).x + 1, PointOf(1, 1).y));
  EXPECT_EQ(GetCapture(), nullptr);
  Post(WM_CHAR, 'm', 1);
  EXPECT_EQ(Text(), L"amkb");
}

// One row of the key table: the text, the caret and selection before, the keys, and the
// caret and selection after.
struct KeyRow {
  const char* name;
  std::wstring text;
  uint32_t caret, selStart, selLength;
  std::vector<std::tuple<UINT, int, int>> keys;  // key, Ctrl, Shift
  uint32_t caretAfter, selStartAfter, selLengthAfter;
};

TEST_F(InputTest, KeyTableRows) {
  const std::wstring pair = std::wstring(L"a") + kEmoji + L"b";
  const std::vector<KeyRow> rows = {
      {"right over a surrogate pair", pair, 1, 1, 0, {{VK_RIGHT, 0, 0}}, 3, 3, 0},
      {"left over a surrogate pair", pair, 3, 3, 0, {{VK_LEFT, 0, 0}}, 1, 1, 0},
      {"right over CR LF", L"a\r\nb", 1, 1, 0, {{VK_RIGHT, 0, 0}}, 3, 3, 0},
      {"left over CR LF", L"a\r\nb", 3, 3, 0, {{VK_LEFT, 0, 0}}, 1, 1, 0},
      // A lone surrogate is a character of its own: nothing after it is taken with it.
      {"right over a lone high surrogate", std::wstring(L"a") + wchar_t(0xD800) + L"bc", 1, 1, 0, {{VK_RIGHT, 0, 0}}, 2, 2, 0},
      {"left over a lone high surrogate", std::wstring(L"a") + wchar_t(0xD800) + L"bc", 3, 3, 0, {{VK_LEFT, 0, 0}}, 2, 2, 0},
      {"right over a lone low surrogate", std::wstring(L"a") + wchar_t(0xDC00) + L"bc", 1, 1, 0, {{VK_RIGHT, 0, 0}}, 2, 2, 0},
      {"right over LF CR", L"a\n\rb", 1, 1, 0, {{VK_RIGHT, 0, 0}}, 3, 3, 0},
      {"left at 0 stays", L"ab", 0, 0, 0, {{VK_LEFT, 0, 0}}, 0, 0, 0},
      {"right at the end stays", L"ab", 2, 2, 0, {{VK_RIGHT, 0, 0}}, 2, 2, 0},
      {"left collapses to the start", L"abcdef", 4, 1, 3, {{VK_LEFT, 0, 0}}, 1, 1, 0},
      {"right collapses to the end", L"abcdef", 1, 1, 3, {{VK_RIGHT, 0, 0}}, 4, 4, 0},
      {"shift+right selects", L"abcdef", 1, 1, 0, {{VK_RIGHT, 0, 1}, {VK_RIGHT, 0, 1}}, 3, 1, 2},
      {"shift+left selects backwards", L"abcdef", 4, 4, 0, {{VK_LEFT, 0, 1}, {VK_LEFT, 0, 1}}, 2, 2, 2},
      {"shift+right over CR LF", L"a\r\nb", 0, 0, 0, {{VK_RIGHT, 0, 1}, {VK_RIGHT, 0, 1}}, 3, 0, 3},
      {"ctrl+a", L"abc\r\ndef", 2, 2, 0, {{'A', 1, 0}}, 8, 0, 8},
      // A selection made without the anchor sets it too: Shift goes on from its fixed end.
      {"ctrl+a, then shift+left", L"abcdef", 2, 2, 0, {{'A', 1, 0}, {VK_LEFT, 0, 1}}, 5, 0, 5},
      {"right collapses, then shift+left", L"abcdef", 4, 1, 3, {{VK_RIGHT, 0, 0}, {VK_LEFT, 0, 1}}, 3, 3, 1},
      {"left collapses, then shift+right", L"abcdef", 1, 1, 3, {{VK_LEFT, 0, 0}, {VK_RIGHT, 0, 1}}, 2, 1, 1},
      {"a alone types nothing here", L"abc", 1, 1, 0, {{'A', 0, 0}}, 1, 1, 0},
      {"home and end do nothing", L"abc", 1, 1, 0, {{VK_HOME, 0, 0}, {VK_END, 0, 0}, {VK_PRIOR, 0, 0}}, 1, 1, 0},
      {"up on the first line", L"abc\r\ndef", 2, 2, 0, {{VK_UP, 0, 0}}, 2, 2, 0},
      {"down on the last line", L"abc\r\ndef", 6, 6, 0, {{VK_DOWN, 0, 0}}, 6, 6, 0},
      {"down keeps the column", L"abcd\r\nefgh", 2, 2, 0, {{VK_DOWN, 0, 0}}, 8, 8, 0},
      {"up keeps the column", L"abcd\r\nefgh", 8, 8, 0, {{VK_UP, 0, 0}}, 2, 2, 0},
      {"shift+down selects", L"abcd\r\nefgh", 1, 1, 0, {{VK_DOWN, 0, 1}}, 7, 1, 6},
  };
  for (const KeyRow& r : rows) {
    SCOPED_TRACE(r.name);
    SetText(r.text);
    {
      KxLockGuard g(edit.m_lock);
      edit.m_nCaret = edit.m_nAnchor = r.caret;
      edit.m_nSelStart = r.selStart;
      edit.m_nSelLength = r.selLength;
      if (r.selLength) edit.m_nAnchor = r.caret == r.selStart ? r.selStart + r.selLength : r.selStart;
      edit.UpdateCaret(1);
    }
    for (const auto& k : r.keys) Press(std::get<0>(k), std::get<1>(k), std::get<2>(k));
    EXPECT_EQ(Caret(), r.caretAfter);
    // An empty selection has no start of its own: only its length is checked.
    EXPECT_EQ(edit.m_nSelLength, r.selLengthAfter);
    if (r.selLengthAfter) {
      EXPECT_EQ(edit.m_nSelStart, r.selStartAfter);
    }
    EXPECT_EQ(Text(), r.text) << "moving changes no text";
    EXPECT_EQ(edit.m_bShiftDown | edit.m_bCtrlDown, 0);
  }
}

TEST_F(InputTest, ArrowsStepOverAnImageAsOneUnit) {
  // Wine shows the host's root as drive Z:.
  const std::wstring path = L"Z:" KX_FIXTURE_DIR "/quads_300x200.bmp";
  int image = data.m_imageTable.AddImage(path.c_str());
  ASSERT_GE(image, 0);
  SetText(L"abcd");
  edit.SetSelection(2, 0, 0);
  ASSERT_EQ(edit.InsertImage(image), 1);  // "ab<image>cd"
  ASSERT_EQ(Text(), L"ab cd");
  edit.SetSelection(1, 0, 0);
  Press(VK_RIGHT);
  EXPECT_EQ(Caret(), 2u) << "two units before the image: one unit, not onto it";
  Press(VK_RIGHT);
  EXPECT_EQ(Caret(), 3u) << "over the image";
  Press(VK_LEFT);
  EXPECT_EQ(Caret(), 2u);
  Press(VK_RIGHT, 0, 1);
  EXPECT_EQ(Sel(), std::make_pair(2u, 1u)) << "Shift+Right selects the image";
}

TEST_F(InputTest, RememberedColumnSurvivesShorterLines) {
  SetText(L"abcdefgh\r\nab\r\nabcdefgh");
  edit.SetSelection(6, 0, 0);
  Press(VK_RIGHT);  // a horizontal move remembers the column: after "abcdefg"
  Press(VK_LEFT);   // back at 6
  const int32_t column = edit.m_nCaretX;
  Press(VK_DOWN);
  EXPECT_EQ(Caret(), 12u) << "the short line's end";
  EXPECT_EQ(edit.m_nCaretX, column);
  Press(VK_DOWN);
  EXPECT_EQ(Caret(), 20u) << "the column again on the long line";
  Press(VK_UP);
  Press(VK_UP);
  EXPECT_EQ(Caret(), 6u);
}

TEST_F(InputTest, DeleteInsertAndOverwrite) {
  SetText(L"ab\r\ncd");
  edit.SetSelection(2, 0, 0);
  Press(VK_DELETE);
  EXPECT_EQ(Text(), L"abcd") << "Delete takes the CR LF pair whole";
  EXPECT_EQ(Caret(), 2u);

  EXPECT_EQ(edit.m_bOverwrite, 0);
  KeyDown(VK_INSERT);
  KeyDown(VK_INSERT, 1);  // auto-repeat toggles once per press
  EXPECT_EQ(edit.m_bOverwrite, 1);
  KeyUp(VK_INSERT);
  Type(L"XY");
  EXPECT_EQ(Text(), L"abXY") << "overwrite replaces the characters after the caret";
  Type(L"Z");
  EXPECT_EQ(Text(), L"abXYZ") << "at the end it inserts";
  SetText(L"a\r\nb");
  edit.SetSelection(1, 0, 0);
  Type(L"Q");
  EXPECT_EQ(Text(), L"aQb") << "before CR LF the pair is replaced";
  Press(VK_INSERT);
  EXPECT_EQ(edit.m_bOverwrite, 0);
  Type(L"R");
  EXPECT_EQ(Text(), L"aQRb");
}

TEST_F(InputTest, ModifiersAndCaptureFollowDroppedMessages) {
  SetText(L"text");
  edit.SetSelection(4, 0, 0);
  {
    LockHolder busy(edit.m_lock);
    KeyDown(VK_CONTROL);
    EXPECT_EQ(edit.m_bCtrlDown, 1);
    Post(WM_CHAR, 'v', 1);
    KeyDown('A');
    KeyUp(VK_CONTROL);
    EXPECT_EQ(edit.m_bCtrlDown, 0) << "a key-up never needs the lock";
    KeyDown(VK_SHIFT);
    EXPECT_EQ(edit.m_bShiftDown, 1);
    KeyUp(VK_SHIFT);
  }
  EXPECT_EQ(Text(), L"text") << "messages found busy are dropped, not queued";
  EXPECT_EQ(edit.m_nSelLength, 0u);
  Post(WM_CHAR, 'v', 1);
  EXPECT_EQ(Text(), L"textv") << "the next v is typed, not taken for Ctrl+V";
}

}  // namespace

namespace {

std::wstring ClipboardText(HWND owner) {
  std::wstring text;
  OpenClipboardWithin(owner);
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(h))) {
      text = p;
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return text;
}

// Other test programs on the same display use the clipboard too. A run of a scenario
// counts only when the clipboard stayed this control's throughout (any other writer would
// have become its owner); otherwise the scenario runs again.
// The cases that use the clipboard run in a suite of their own, which the test list runs
// under the clipboard's lock.
class ClipboardKeysTest : public InputTest {};

template <class Scenario>
std::vector<std::wstring> RunWithOwnClipboard(HWND owner, Scenario scenario) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    bool own = true;
    auto check = [&] { own = own && GetClipboardOwner() == owner; };
    std::vector<std::wstring> seen = scenario(check);
    if (own) return seen;
  }
  ADD_FAILURE() << "another program took the clipboard in every run";
  return {};
}

TEST_F(ClipboardKeysTest, CtrlCAndTheMenuCopyTheSelection) {
  std::vector<std::wstring> seen = RunWithOwnClipboard(edit, [&](const std::function<void()>& check) {
    std::vector<std::wstring> s;
    SetText(L"copy me\r\nplease");
    edit.SetSelection(5, 4, 0);
    Press('C', 1);
    check();
    s.push_back(ClipboardText(edit));
    edit.SetSelection(9, 6, 0);
    Post(WM_COMMAND, MAKEWPARAM(0xE122, 0), 0);
    check();
    s.push_back(ClipboardText(edit));
    check();
    s.push_back(Text());
    return s;
  });
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"me\r\n", L"please", L"copy me\r\nplease"}));
}

TEST_F(ClipboardKeysTest, CtrlXAndCtrlVAndTheMenuCutAndPaste) {
  std::vector<std::wstring> seen = RunWithOwnClipboard(edit, [&](const std::function<void()>& check) {
    std::vector<std::wstring> s;
    SetText(L"one two three");
    edit.SetSelection(4, 4, 0);
    Press('X', 1);
    check();
    s.push_back(Text());
    s.push_back(ClipboardText(edit));
    edit.SetSelection(9, 0, 0);
    check();
    Press('V', 1);
    check();
    s.push_back(Text());
    edit.SetSelection(0, 4, 0);
    Post(WM_COMMAND, MAKEWPARAM(0xE123, 0), 0);  // Cut
    check();
    s.push_back(Text());
    edit.SetSelection(5, 0, 0);
    check();
    Post(WM_COMMAND, MAKEWPARAM(0xE125, 0), 0);  // Paste
    check();
    s.push_back(Text());
    // Ctrl+V with the Ctrl key-up dropped by a busy control would paste again on the next
    // "v": the key-up is kept, and "v" is typed.
    {
      LockHolder busy(edit.m_lock);
      KeyDown(VK_CONTROL);
      KeyUp(VK_CONTROL);
    }
    check();
    Type(L"v");
    s.push_back(Text());
    return s;
  });
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"one three", L"two ", L"one threetwo ", L"threetwo ",
                                             L"threeone two ", L"threeone vtwo "}));
}

}  // namespace

namespace {

TEST_F(InputTest, TypingRepaintsOnlyWhatChanged) {
  parent.Show();  // a hidden window collects no update region
  std::wstring text;
  // Longer than the view: 40 lines of 16 units.
  for (int i = 0; i < 40; ++i) text += L"line of text " + std::to_wstring(i % 10) + L"\r\n";
  SetText(text);
  edit.SetSelection(3 * 16 + 4, 0, 0);  // inside line 3
  edit.UpdateWindow();
  uint32_t line = edit.m_lines.LineFromPosition(edit.m_nCaret, 0);
  ASSERT_EQ(line, 3u);
  const int32_t top = static_cast<int32_t>(edit.m_lines.LineTop(line));
  const int32_t bottom = static_cast<int32_t>(edit.m_lines.LineBottom(line));
  edit.SendMessage(WM_CHAR, 'x', 1);
  RECT dirty = {0, 0, 0, 0};
  ASSERT_TRUE(GetUpdateRect(edit, &dirty, FALSE)) << "the typed line is repainted";
  EXPECT_GE(dirty.top, top - 1);
  EXPECT_LE(dirty.bottom, bottom) << "and nothing below it";
  edit.UpdateWindow();
  // Enter moves every later line: from the caret's line down.
  edit.SendMessage(WM_CHAR, 13, 1);
  ASSERT_TRUE(GetUpdateRect(edit, &dirty, FALSE));
  EXPECT_LE(dirty.top, bottom);
  EXPECT_GE(dirty.bottom, edit.m_nClientHeight);
}

}  // namespace

namespace {

// The keyboard state that GetKeyState reports to this thread (posted key messages leave
// it alone), for the Alt of AltGr.
void SetKeyState(BYTE vk, bool down) {
  BYTE state[256];
  GetKeyboardState(state);
  state[vk] = down ? 0x80 : 0;
  SetKeyboardState(state);
}

// AltGr is Ctrl+Alt: the letters of the Ctrl shortcuts give characters with it on many
// keyboards (Polish ą ć ź ż), and those are typed over the selection as any other, with
// no select all, copy, paste, cut or undo first.
TEST_F(ClipboardKeysTest, AltGrLettersAreTypedNotShortcuts) {
  struct Case {
    UINT vk;
    wchar_t typed;
  };
  const Case cases[] = {{'A', L'\u0105'}, {'C', L'\u0107'}, {'V', L'\u0144'}, {'X', L'\u017A'}, {'Z', L'\u017C'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<char>(c.vk));
    std::vector<std::wstring> seen = RunWithOwnClipboard(edit, [&](const std::function<void()>& check) {
      std::vector<std::wstring> s;
      SetText(L"one ");
      edit.SetSelection(4, 0, 0);
      Type(L"two");
      edit.SetSelection(4, 3, 0);
      PutClipboard(edit, {{CF_UNICODETEXT, WideBytes(L"clip")}});
      SetKeyState(VK_CONTROL, true);
      SetKeyState(VK_MENU, true);
      KeyDown(VK_CONTROL);
      KeyDown(VK_MENU);
      KeyDown(c.vk);
      Post(WM_CHAR, c.typed, 1);
      KeyUp(c.vk);
      KeyUp(VK_MENU);
      KeyUp(VK_CONTROL);
      SetKeyState(VK_MENU, false);
      SetKeyState(VK_CONTROL, false);
      check();
      s.push_back(Text());
      s.push_back(ClipboardText(edit));
      // Typing over the selection is one step: one undo gives the selection's text back.
      Press('Z', 1);
      s.push_back(Text());
      check();
      return s;
    });
    EXPECT_EQ(seen, (std::vector<std::wstring>{std::wstring(L"one ") + c.typed, L"clip", L"one two"}));
  }
  // Without Alt the same keys are the shortcuts.
  SetText(L"one two");
  SetKeyState(VK_CONTROL, true);
  Press('A', 1);
  SetKeyState(VK_CONTROL, false);
  EXPECT_EQ(Sel(), std::make_pair(0u, 7u));
}

// Characters typed with Shift held move the anchor with the caret: Shift+Left then
// selects the last character typed, not a span back to where Shift went down.
TEST_F(InputTest, ShiftHeldWhileTypingExtendsFromTheCaret) {
  struct Case {
    const wchar_t* text;
    uint32_t selStart, selLength;
    const wchar_t* typed;
    const wchar_t* after;
  };
  const Case cases[] = {
      {L"xy", 2, 0, L"AB", L"xyAB"},
      {L"xyz", 0, 3, L"AB", L"AB"},     // typed over a selection
      {L"ab\r\ncd", 2, 0, L"Q", L"abQ\r\ncd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.after).size()));
    SetText(c.text);
    edit.SetSelection(c.selStart, c.selLength, 0);
    KeyDown(VK_SHIFT);
    Type(c.typed);
    KeyDown(VK_LEFT);
    KeyUp(VK_LEFT);
    KeyUp(VK_SHIFT);
    EXPECT_EQ(Text(), c.after);
    const uint32_t end = c.selStart + static_cast<uint32_t>(wcslen(c.typed));
    EXPECT_EQ(Caret(), end - 1);
    EXPECT_EQ(Sel(), std::make_pair(end - 1, 1u));
  }
}

// Up and Down from the top and the bottom row of a scrolled view: the caret goes to the
// line beyond the edge at its column, and the view follows it a row at a time.
// Select all in a long text of which only the first screens are laid out: the lines are
// laid out to the caret at the end, so that Up goes to the line above it, and a Shift+click
// extends from the start.
TEST_F(InputTest, SelectAllLaysOutToTheCaretAndAnchorsAtTheStart) {
  std::wstring text;
  for (int i = 0; i < 4000; ++i) text += L"line " + std::to_wstring(i % 10) + L"abc\r\n";  // 11 units
  {
    KxLockGuard g(edit.m_lock);
    ReplaceText(edit, text);
    edit.m_nCaret = edit.m_nAnchor = edit.m_nSelStart = edit.m_nSelLength = 0;
    edit.EnsureLayout(0);
    edit.UpdateScrollBar();
    ASSERT_LT(edit.m_lines.LastLineEnd(), edit.m_nLength / 2) << "only the start is laid out";
  }
  Press('A', 1);
  EXPECT_EQ(Caret(), edit.m_nLength);
  EXPECT_EQ(Sel(), std::make_pair(0u, edit.m_nLength));
  EXPECT_EQ(edit.m_lines.LineCount(), 4001u);
  Press(VK_UP);
  EXPECT_EQ(edit.m_lines.LineOfPosition(Caret(), edit.m_bCaretLineStart), 3999u);
  EXPECT_EQ(Caret(), 3999u * 11);
  EXPECT_FALSE(edit.IsCaretLineHidden(Caret()));

  SetText(L"abcdefgh");
  edit.SetSelection(5, 0, 0);
  Press('A', 1);
  KeyDown(VK_SHIFT);
  Click(WM_LBUTTONDOWN, WM_LBUTTONUP, PointOf(2, 1), MK_LBUTTON | MK_SHIFT);
  KeyUp(VK_SHIFT);
  EXPECT_EQ(Sel(), std::make_pair(0u, 2u));
  EXPECT_EQ(Caret(), 2u);
}

TEST_F(InputTest, UpAndDownAcrossTheEdgesOfTheView) {
  std::wstring text;
  for (int i = 0; i < 100; ++i) text += L"line " + std::to_wstring(i % 10) + L"abc\r\n";  // 11 units
  SetText(text);
  edit.SetSelection(40 * 11 + 3, 0, 0);
  {
    KxLockGuard g(edit.m_lock);
    edit.m_nFirstRow = 40;
    edit.UpdateScrollBar();
  }
  Press(VK_RIGHT);
  Press(VK_LEFT);  // the column remembered: after "lin"
  ASSERT_FALSE(edit.IsCaretLineHidden(Caret()));
  Press(VK_UP);
  EXPECT_EQ(Caret(), 39u * 11 + 3);
  EXPECT_EQ(edit.m_nFirstRow, 39u);
  const uint32_t rows = static_cast<uint32_t>(edit.m_nClientHeight) / (edit.m_nLineHeight + edit.m_nLineSpacing);
  for (uint32_t i = 0; i < rows + 2; ++i) Press(VK_DOWN);
  const uint32_t line = 39 + rows + 2;
  EXPECT_EQ(Caret(), line * 11 + 3);
  EXPECT_FALSE(edit.IsCaretLineHidden(Caret()));
  EXPECT_GT(edit.m_nFirstRow, 39u);
  EXPECT_LE(edit.m_nFirstRow, line);
}

}  // namespace
