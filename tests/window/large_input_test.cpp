// Input too large for the process: text, clipboard contents and RTF whose memory cannot be
// had (an allocation limit stands in for a full address space) are refused whole. The
// document, the selection and the undo history stay as they were, the control lock is
// free, and the control goes on working.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClipboardFixture.h"
#include "StyledBlock.h"
#include "support/AllocationLimit.h"

namespace {

// Larger than any allocation the control makes for a small edit, smaller than what the
// big inputs below need at once.
const size_t kLimit = 256 * 1024;
const uint32_t kBigUnits = 200000;

class LargeInputTest : public ClipboardTest {
 protected:
  void SetUp() override {
    ClipboardTest::SetUp();
    ASSERT_EQ(edit.InsertTextAt(0, L"0123456789", false, false), 1);
    edit.SetSelection(2, 3, 0);
    before = Note();
  }
  struct State {
    std::wstring text;
    uint32_t selStart, selLength, caret, steps;
    int atStart, canRedo;
    bool operator==(const State& o) const {
      return text == o.text && selStart == o.selStart && selLength == o.selLength && caret == o.caret &&
             steps == o.steps && atStart == o.atStart && canRedo == o.canRedo;
    }
  };
  State Note() {
    return State{DocText(), edit.m_nSelStart, edit.m_nSelLength, edit.m_nCaret,
                 edit.m_undo.GetStepCount(), edit.m_undo.IsAtStart(), edit.m_undo.CanRedo()};
  }
  // After a refusal: nothing changed, the lock is free, and the control still edits and
  // undoes (the one step of the set-up comes back off).
  void ExpectUntouchedAndWorking(const char* what) {
    EXPECT_TRUE(Note() == before) << what << ": now \"" << std::string(DocText().begin(), DocText().end())
                                  << "\", selection " << edit.m_nSelStart << "+" << edit.m_nSelLength;
    EXPECT_EQ(edit.m_lock.Count(), 0) << what;
    EXPECT_EQ(edit.m_nLength, edit.m_text.GetLength()) << what;
    EXPECT_EQ(edit.InsertTextAt(10, L"!", false, false), 1) << what;
    EXPECT_EQ(DocText(), L"0123456789!") << what;
    edit.Undo();
    edit.Undo();
    EXPECT_EQ(DocText(), L"") << what;
  }
  static std::wstring Big(wchar_t c) { return std::wstring(kBigUnits, c); }

  State before;
};

TEST_F(LargeInputTest, InsertTextAtWithoutMemoryIsRefused) {
  const std::wstring big = Big(L'x');
  int result = -1;
  {
    kxtest::ScopedAllocationLimit limit(kLimit);
    result = edit.InsertTextAt(4, big.c_str(), true, true);
    EXPECT_GT(limit.Refused(), 0u);
  }
  EXPECT_EQ(result, 0);
  ExpectUntouchedAndWorking("InsertTextAt");
}

TEST_F(LargeInputTest, InsertRtfWithoutMemoryIsRefused) {
  const std::wstring rtf = L"{\\rtf1 {\\b " + Big(L'r') + L"}}";
  {
    kxtest::ScopedAllocationLimit limit(kLimit);
    edit.InsertRtf(rtf.c_str(), static_cast<uint32_t>(rtf.size()));
    EXPECT_GT(limit.Refused(), 0u);
  }
  ExpectUntouchedAndWorking("InsertRtf");
}

// RTF of a selection too large for the process comes out empty, with the lock free.
TEST_F(LargeInputTest, GetRtfWithoutMemoryIsEmpty) {
  ASSERT_EQ(edit.InsertTextAt(0, Big(L'g').c_str(), false, false), 1);
  CString rtf(L"old");
  {
    kxtest::ScopedAllocationLimit limit(kLimit);
    edit.GetRtf(0, edit.m_nLength, rtf);
    EXPECT_GT(limit.Refused(), 0u);
  }
  EXPECT_TRUE(rtf.IsEmpty());
  EXPECT_EQ(edit.m_lock.Count(), 0);
  edit.GetRtf(0, 10, rtf);
  EXPECT_FALSE(rtf.IsEmpty());
}

// The control keeps its undo history to its byte budget after every edit: a whole text
// deleted and another inserted, 48 times over, leaves a few steps that undo exactly; an
// edit larger than the budget is made and leaves nothing to undo.
TEST_F(LargeInputTest, UndoHistoryKeepsToItsByteBudget) {
  const size_t budget = 64 * 1024;
  edit.SetUndoByteBudget(budget);
  auto textOf = [](int k) { return std::wstring(8000, static_cast<wchar_t>(L'A' + k % 26)); };
  for (int k = 0; k < 48; ++k) {
    edit.SetSelection(0, edit.m_nLength, 0);
    edit.Delete(true, true);
    ASSERT_EQ(edit.InsertTextAt(0, textOf(k).c_str(), false, false), 1);
    ASSERT_LE(edit.m_undo.GetByteCount(), budget) << "after replacement " << k;
  }
  EXPECT_GE(edit.m_undo.GetStepCount(), 2u);
  edit.Undo();
  EXPECT_EQ(DocText(), L"");
  edit.Undo();
  EXPECT_EQ(DocText(), textOf(46));

  edit.SetUndoByteBudget(1000);
  EXPECT_EQ(edit.InsertTextAt(0, std::wstring(2000, L'z').c_str(), false, false), 1);
  EXPECT_EQ(edit.m_nLength, 10000u);
  EXPECT_EQ(edit.m_undo.GetStepCount(), 0u);
  EXPECT_EQ(edit.m_undo.IsAtStart(), 1);
  edit.Undo();
  EXPECT_EQ(edit.m_nLength, 10000u) << "nothing is left to undo";
}

// Typing over a selection, and the Delete command, larger than the budget: the edit is
// made and leaves nothing to undo.
TEST_F(LargeInputTest, TypingAndDeleteCommandKeepToTheUndoBudget) {
  ASSERT_EQ(edit.InsertTextAt(10, std::wstring(2000, L'd').c_str(), false, false), 1);
  edit.SetUndoByteBudget(1000);
  struct Case {
    const char* what;
    UINT message;
    WPARAM wParam;
    const wchar_t* after;
  } cases[] = {
      {"a character typed over the selection", WM_CHAR, 'x', L"x"},
      {"Enter over the selection", WM_CHAR, 13, L"\r\n"},
      {"the Delete command", WM_COMMAND, 0xE12D, L""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(edit.InsertTextAt(edit.m_nLength, std::wstring(2000, L'e').c_str(), false, false), 1);
    edit.SetSelection(0, edit.m_nLength, 0);
    ::SendMessageW(edit.m_hWnd, c.message, c.wParam, 0);
    EXPECT_EQ(DocText(), c.after) << c.what;
    EXPECT_EQ(edit.m_undo.GetStepCount(), 0u) << c.what;
    EXPECT_EQ(edit.m_undo.IsAtStart(), 1) << c.what;
  }
}

// A deletion whose undo record the process has no memory for is not made: the Delete
// and Backspace keys, a character or Enter typed over the selection and the delete
// command, each over a selection of the whole large text, leave the document, the
// selection and the history as they were; with the memory there the deletion is made.
TEST_F(LargeInputTest, DeletionWithoutMemoryForItsRecordIsRefused) {
  ASSERT_EQ(edit.InsertTextAt(0, Big(L'q').c_str(), false, false), 1);
  struct Case {
    const char* what;
    UINT msg;
    WPARAM wParam;
  } cases[] = {
      {"the Delete key", WM_KEYDOWN, VK_DELETE}, {"Backspace", WM_CHAR, 8},
      {"a character typed", WM_CHAR, 'x'},      {"Enter", WM_CHAR, 13},
      {"the delete command", WM_COMMAND, 0xE12D},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    edit.SetSelection(0, edit.m_nLength, 0);
    const State was = Note();
    {
      kxtest::ScopedAllocationLimit limit(kLimit);
      ::SendMessageW(edit, c.msg, c.wParam, 0);
      EXPECT_GT(limit.Refused(), 0u);
    }
    EXPECT_TRUE(Note() == was) << "now " << edit.m_nLength << " units, selection " << edit.m_nSelStart << "+"
                               << edit.m_nSelLength << ", " << edit.m_undo.GetStepCount() << " steps";
    EXPECT_EQ(edit.m_lock.Count(), 0);
    EXPECT_EQ(edit.m_nLength, edit.m_text.GetLength());
  }
  ::SendMessageW(edit, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(edit.m_nLength, 0u);
  edit.Undo();
  EXPECT_EQ(edit.m_nLength, kBigUnits + 10);
}

// Undo of a large deletion and Redo of a large insertion whose memory runs out (the
// allocation limit refuses everything past a total) do not end the process: the document
// holds what the replay made and no history is left to disagree with it, the lock is free
// and the control goes on editing and undoing. (The text is empty before the replay, so
// there are no lines to lay out first: the memory runs out in the replay itself.)
TEST_F(LargeInputTest, UndoAndRedoWithoutMemoryStopSafely) {
  struct Case {
    const char* what;
    bool redo;
  } cases[] = {{"Undo of a deletion", false}, {"Redo of an insertion", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    edit.SetSelection(0, edit.m_nLength, 0);
    edit.Delete(true, true);
    ASSERT_EQ(edit.InsertTextAt(0, Big(L'u').c_str(), false, false), 1);
    if (c.redo) {
      edit.Undo();
    } else {
      edit.SetSelection(0, edit.m_nLength, 0);
      edit.Delete(true, true);
    }
    ASSERT_EQ(edit.m_nLength, 0u);
    {
      kxtest::ScopedAllocationLimit limit(kLimit, 64 * 1024);
      ::SendMessageW(edit, WM_COMMAND, c.redo ? 0xE12C : 0xE12B, 0);
      EXPECT_GT(limit.Refused(), 0u);
    }
    EXPECT_EQ(edit.m_lock.Count(), 0);
    EXPECT_EQ(edit.m_nLength, edit.m_text.GetLength());
    EXPECT_LE(edit.m_nCaret, edit.m_nLength);
    EXPECT_LE(edit.m_nSelStart + edit.m_nSelLength, edit.m_nLength);
    EXPECT_EQ(edit.m_undo.GetStepCount(), 0u);
    EXPECT_EQ(edit.m_undo.IsAtStart(), 1);
    const uint32_t now = edit.m_nLength;
    ::SendMessageW(edit, WM_CHAR, '!', 0);
    EXPECT_EQ(edit.m_nLength, now + 1);
    edit.Undo();
    EXPECT_EQ(edit.m_nLength, now);
  }
}

// The clipboard's cases hold the clipboard lock of the test run.
class ClipboardLargeInputTest : public LargeInputTest {};

// Each form of the clipboard, too large, over the selection: the paste is refused whole
// (a selection that it had already removed comes back), and no other form is pasted.
TEST_F(ClipboardLargeInputTest, FormsWithoutMemoryAreRefused) {
  const UINT rtfFormat = ::RegisterClipboardFormatW(L"Rich Text Format");
  const UINT blockFormat = ::RegisterClipboardFormatW(L"KXEDIT_STYLE_FORMAT");
  const std::wstring wide = Big(L'w');
  const std::string ansi(kBigUnits, 'a');
  const std::string rtf = "{\\rtf1 {\\i " + std::string(kBigUnits, 'r') + "}}";
  StyledBlockWriter writer;
  writer.Add(StyleItemFromRecord(0, 10, MakeStyle(StyleBold)), nullptr, 0);
  std::vector<uint8_t> block(writer.GetBlockSize());
  ASSERT_EQ(writer.Write(block.data(), block.size()), block.size());
  const std::vector<uint8_t> small = WideBytes(L"small");
  struct Case {
    const char* what;
    std::vector<std::pair<UINT, std::vector<uint8_t>>> formats;
  } cases[] = {
      {"Unicode text", {{CF_UNICODETEXT, WideBytes(wide)}}},
      {"ANSI text", {{CF_TEXT, std::vector<uint8_t>(ansi.c_str(), ansi.c_str() + ansi.size() + 1)}}},
      {"RTF, with small plain text beside it",
       {{rtfFormat, std::vector<uint8_t>(rtf.c_str(), rtf.c_str() + rtf.size() + 1)}, {CF_UNICODETEXT, small}}},
      {"styled block with its text", {{blockFormat, block}, {CF_UNICODETEXT, WideBytes(wide)}}},
  };
  for (const Case& c : cases) {
    PutClipboard(parent, c.formats);
    {
      kxtest::ScopedAllocationLimit limit(kLimit);
      edit.Paste();
      EXPECT_GT(limit.Refused(), 0u) << c.what;
    }
    EXPECT_TRUE(Note() == before) << c.what << ": now \"" << std::string(DocText().begin(), DocText().end()) << "\"";
    EXPECT_EQ(edit.m_lock.Count(), 0) << c.what;
    // The clipboard was closed again.
    ASSERT_TRUE(OpenClipboardWithin(parent)) << c.what;
    ::CloseClipboard();
  }
  // And a paste that fits goes in as usual.
  PutClipboard(parent, {{CF_UNICODETEXT, WideBytes(L"ok")}});
  edit.Paste();
  EXPECT_EQ(DocText(), L"01ok56789");
}

// Copying a selection too large for the process places nothing (not one form without the
// others) and closes the clipboard; Cut then deletes nothing.
TEST_F(ClipboardLargeInputTest, CopyAndCutWithoutMemoryChangeNothing) {
  ASSERT_EQ(edit.InsertTextAt(10, Big(L'c').c_str(), false, false), 1);
  edit.SetSelection(0, edit.m_nLength, 0);
  const State selected = Note();
  PutClipboard(parent, {{CF_UNICODETEXT, WideBytes(L"before")}});
  int copied = -1;
  {
    kxtest::ScopedAllocationLimit limit(kLimit);
    copied = edit.Copy();
    edit.Cut();
    EXPECT_GT(limit.Refused(), 0u);
  }
  EXPECT_EQ(copied, 0);
  EXPECT_TRUE(Note() == selected) << "nothing was cut";
  EXPECT_EQ(edit.m_lock.Count(), 0);
  EXPECT_TRUE(ClipboardFormats(parent).empty());
  // With memory the same selection copies.
  EXPECT_EQ(edit.Copy(), 1);
  EXPECT_EQ(ReadClipboardFormat(parent, CF_UNICODETEXT).bytes.size(), 2 * (kBigUnits + 10) + 2);
}

}  // namespace
