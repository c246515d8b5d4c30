// The editing commands, undo and redo, and word boundaries on a real control: the text,
// styles, objects, selection and undo history they leave, the lines against a fresh
// layout, and what they ask to repaint.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "LayoutFixture.h"

namespace {

class EditingTest : public LayoutTest {
 protected:
  virtual uint32_t UndoDepth() const { return 16; }
  void SetUp() override {
    LayoutTest::SetUp();
    RECT rc = {0, 0, 300, 200};
    ASSERT_EQ(edit.Create(parent, rc, &data, 0x201, UndoDepth(), -1, 3000), 1);
    edit.m_nClientWidth = 300;
    edit.m_nClientHeight = 200;
    PutTestImage(data.m_imageTable, 3, 12, 12);
    PutTestImage(data.m_imageTable, 4, 30, 40);
  }
  std::wstring Text() {
    std::wstring s(edit.m_nLength, L'\0');
    edit.m_text.GetText(0, &s[0], edit.m_nLength);
    return s;
  }
  // Text put in through the command, then the history emptied.
  void Start(const std::wstring& s) {
    SetText(L"");
    edit.m_nCaret = edit.m_nSelStart = edit.m_nSelLength = edit.m_nAnchor = 0;
    edit.InsertTextAt(0, s.c_str(), false, false);
    edit.m_undo.Clear();
    edit.SetSelection(0, 0, 0);
  }
  // The lines up to the first estimated one equal a fresh layout of the whole text.
  void ExpectLinesFresh(const std::string& what) {
    std::vector<UrlRange> urls;
    std::vector<LineRecord> fresh = Layout(0, edit.m_nLength, &urls);
    const LineRecords& recs = edit.m_lines.m_records;
    uint32_t compared = 0;  // the text that the compared lines cover
    for (size_t i = 0; i < recs.size(); ++i) {
      const LineRecord& a = recs[i];
      const bool same = i < fresh.size() && std::memcmp(&a, &fresh[i], sizeof(a)) == 0;
      if (!same && (a.flags & LineEstimated)) break;
      ASSERT_TRUE(same) << what << ": line " << i << " end " << a.end << "/" << (i < fresh.size() ? fresh[i].end : 0)
                        << " bottom " << a.bottom << "/" << (i < fresh.size() ? fresh[i].bottom : 0);
      compared = a.end;
    }
    if (!recs.empty()) {
      ASSERT_LE(recs.back().end, edit.m_nLength) << what;
    }
    // The links over that text are the ones a fresh detection finds.
    std::vector<int> linked(compared, 0), found(compared, 0);
    for (const auto& run : edit.m_lines.m_links.GetRuns())
      for (uint32_t q = run.start; q < run.start + run.length && q < compared; ++q) linked[q] = 1;
    for (const UrlRange& u : urls)
      for (uint32_t q = u.start; q < u.start + u.length && q < compared; ++q) found[q] = 1;
    ASSERT_TRUE(linked == found) << what << ": links differ from a fresh detection";
  }
  // Whether the control asked for any repainting since the last Validate (the parent is
  // shown first: a hidden window collects no update region).
  bool Invalidated() {
    RECT rc;
    return ::GetUpdateRect(edit, &rc, FALSE) != 0;
  }
  void Validate() { ::ValidateRect(edit, nullptr); }
};

TEST_F(EditingTest, DeletionCases) {
  parent.Show();
  struct Case {
    const char* name;
    std::wstring text;
    // The caret is given apart from the selection because the two need not touch: in the selection
    // case the caret is at 11 while units 2 to 6 are selected, and the deletion has to bring it to
    // 2.
    uint32_t caret, selStart, selLength;
    bool forward;
    // The count is in UTF-16 units, so a CR LF or a surrogate pair counts as 2 though one command
    // removes it whole.
    uint32_t removed;
    std::wstring after;
    uint32_t caretAfter;
  } cases[] = {
      {"backward at the start", L"abc", 0, 0, 0, false, 0, L"abc", 0},
      {"forward at the end", L"abc", 3, 0, 0, true, 0, L"abc", 3},
      {"forward before CR LF", L"ab\r\ncd", 2, 0, 0, true, 2, L"abcd", 2},
      {"backward after CR LF", L"ab\r\ncd", 4, 0, 0, false, 2, L"abcd", 2},
      {"backward after a surrogate pair", L"a\xD83D\xDE00z", 3, 0, 0, false, 2, L"az", 1},
      {"forward on a surrogate pair", L"a\xD83D\xDE00z", 1, 0, 0, true, 2, L"az", 1},
      {"a selection", L"hello world", 11, 2, 5, true, 5, L"heorld", 2},
      {"the whole text", L"hello", 5, 0, 5, false, 5, L"", 0},
      {"the only character", L"x", 1, 0, 0, false, 1, L"", 0},
      // A selection left over after the text shrank is clipped; past the end it is nothing.
      {"a stale selection", L"abcdef", 6, 4, 100, false, 2, L"abcd", 4},
      {"a selection past the end", L"abc", 3, 9, 4, false, 0, L"abc", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    edit.m_undo.Clear();
    Start(c.text);
    // These fields are written directly, not through SetSelection, so that a stale range reaches
    // Delete unchanged. For a start of 4 and a length of 100 in six units, Delete has to clip to 6
    // - 4 = 2.
    edit.m_nCaret = c.caret;
    edit.m_nSelStart = c.selStart;
    edit.m_nSelLength = c.selLength;
    // Start has asked for repainting of its own; without this the check for a deletion of nothing
    // would see that region and fail.
    Validate();
    EXPECT_EQ(edit.Delete(c.forward, true), c.removed);
    EXPECT_EQ(Text(), c.after);
    EXPECT_EQ(edit.m_nLength, edit.m_text.GetLength());
    EXPECT_EQ(edit.m_nCaret, c.caretAfter);
    EXPECT_EQ(edit.m_nSelLength, 0u);
    EXPECT_EQ(edit.m_undo.GetStepCount(), c.removed ? 1u : 0u) << "a deletion of nothing opens no step";
    EXPECT_EQ(Invalidated(), c.removed != 0);
    if (c.after.empty()) {
      // An emptied document keeps no runs and no lines, so text typed next has nothing to inherit
      // from.
      EXPECT_EQ(edit.m_styleRuns.GetRunCount(), 0u);
      EXPECT_EQ(edit.m_objectRuns.GetRunCount(), 0u);
      EXPECT_EQ(edit.m_lines.LineCount(), 0u);
    }
    ExpectLinesFresh(c.name);
    if (c.removed) {
      edit.Undo();
      EXPECT_EQ(Text(), c.text) << "undo gives the text back";
      EXPECT_EQ(edit.m_nSelLength, c.removed) << "and selects it";
    }
  }
}

TEST_F(EditingTest, WholeTextDeletionLeavesNoOldStyleOrImage) {
  Start(L"ab");
  // Bold and an image are both put in before the deletion, so a style run or an object run that
  // outlived the text would show on the new unit at 0.
  edit.SetBold(0, 2, true);
  edit.SetSelection(1, 0, 0);
  edit.InsertImage(3);
  edit.SetSelection(0, edit.m_nLength, 0);
  edit.Delete(true, true);
  edit.InsertTextAt(0, L"z", false, false);
  EXPECT_EQ(StyleAt(0).flags, 0);
  EXPECT_EQ(ImageAt(0), -1);
}

TEST_F(EditingTest, InsertTextAt) {
  parent.Show();
  Start(L"ab\r\ncd");
  // Between CR and LF the text goes before the CR.
  Validate();
  // Position 3 is between the CR at 2 and the LF at 3, so the insertion moves back to 2. The last
  // argument asks for the new text to be selected, which puts the caret at 2 + 2 = 4.
  edit.InsertTextAt(3, L"XY", false, true);
  EXPECT_EQ(Text(), L"abXY\r\ncd");
  EXPECT_EQ(edit.m_nSelStart, 2u);
  EXPECT_EQ(edit.m_nSelLength, 2u) << "exactly the inserted text is selected";
  EXPECT_EQ(edit.m_nCaret, 4u);
  EXPECT_TRUE(Invalidated()) << "the inserted text is asked to be painted";
  // With a selection present the text goes at the position, beside the selection.
  edit.InsertTextAt(0, L"<", false, false);
  EXPECT_EQ(Text(), L"<abXY\r\ncd");
  EXPECT_EQ(edit.m_nSelLength, 0u);
  EXPECT_EQ(edit.m_nCaret, 1u);
  // Refusals change nothing and open no step.
  const uint32_t steps = edit.m_undo.GetStepCount();
  edit.InsertTextAt(100, L"q", false, false);
  edit.InsertTextAt(1, L"", false, false);
  edit.InsertTextAt(1, nullptr, false, false);
  EXPECT_EQ(Text(), L"<abXY\r\ncd");
  EXPECT_EQ(edit.m_undo.GetStepCount(), steps);
  ExpectLinesFresh("insert");
}

TEST_F(EditingTest, InsertImage) {
  Start(L"one two\r\nthree four\r\nfive six seven");
  edit.SetSelection(2, 3, 0);
  // SetUp put no image 99 in the table. The refusal has to come before the selected text is
  // removed, because an accepted image takes the selection's place.
  EXPECT_EQ(edit.InsertImage(99), 0);
  EXPECT_EQ(edit.m_nSelStart, 2u);
  EXPECT_EQ(edit.m_nSelLength, 3u) << "a refused image leaves the selection";
  // Over a selection of several lines: one step, the lines after it move.
  edit.SetSelection(4, 11, 0);
  // The selection covers units 4 to 14, from "two" over the line break to the blank before "four".
  // The image stands in the text as one blank at 4, hence the two blanks in the result and the
  // caret at 5. The removal and the insertion share one undo step.
  ASSERT_EQ(edit.InsertImage(4), 1);
  EXPECT_EQ(Text(), L"one  four\r\nfive six seven");
  EXPECT_EQ(ImageAt(4), 4);
  EXPECT_EQ(edit.m_nCaret, 5u);
  EXPECT_EQ(edit.m_undo.GetStepCount(), 1u);
  ExpectLinesFresh("image over lines");
  edit.Undo();
  EXPECT_EQ(Text(), L"one two\r\nthree four\r\nfive six seven");
  EXPECT_EQ(ImageAt(4), -1);
  ExpectLinesFresh("image undone");
  edit.Redo();
  EXPECT_EQ(ImageAt(4), 4);
  ExpectLinesFresh("image redone");
}

TEST_F(EditingTest, FontSizeIsClamped) {
  struct Case {
    // The low byte of the size is taken first and then held to 9 to 36: 300 is 0x12C, whose low
    // byte 44 becomes 36, while 265 is 0x109, whose low byte is 9 and stays.
    int32_t size;
    uint8_t applied;
  } cases[] = {{5, 9}, {40, 36}, {300, 36}, {265, 9}, {12, 12}};
  Start(L"sized text");
  for (const Case& c : cases) {
    edit.SetFontSize(0, 5, c.size);
    EXPECT_EQ(StyleAt(0).size, c.applied) << c.size;
    UndoStep* s = edit.m_undo.GetCurrentStep();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ((*s)[0]->kind, UndoSize);
    EXPECT_EQ((*s)[0]->value, c.size & 0xFF) << "the record keeps the unclamped low byte";
  }
}

TEST_F(EditingTest, AttributeSettersRefuseEmptyRangesWithoutAStep) {
  Start(L"abc def");
  // A bold that is made and undone leaves one step to redo. Opening a new step would drop it, so
  // CanRedo tells whether a refused setter opened one. The text has 7 units, so a start of 7 or
  // more covers nothing.
  edit.SetBold(0, 3, true);
  edit.Undo();
  ASSERT_EQ(edit.m_undo.CanRedo(), 1);
  edit.SetBold(2, 0, true);
  edit.SetItalic(7, 3, true);
  edit.SetTextColor(50, 1, 0xFF);
  edit.SetFontSize(8, 2, 12);
  EXPECT_EQ(edit.m_undo.CanRedo(), 1) << "the redo tail survives refused setters";
  // A range past the end is clipped.
  edit.SetUnderline(5, 100, true);
  // The range from 5 is cut to units 5 and 6 and accepted, so this setter does open a step and the
  // redo tail goes.
  EXPECT_EQ(edit.m_undo.CanRedo(), 0);
  EXPECT_EQ(edit.m_styleRuns.GetRuns().back().start + edit.m_styleRuns.GetRuns().back().length, 7u);
}

TEST_F(EditingTest, ColourRedrawsWithoutNewLinesAndBoldRewraps) {
  parent.Show();
  std::wstring s;
  for (int i = 0; i < 30; ++i) s += L"word ";
  Start(s);
  edit.EnsureLayout(edit.m_nLength);
  const std::vector<LineRecord> before = edit.m_lines.m_records.ToVector();
  Validate();
  edit.SetTextColor(3, 40, 0x0000FF);
  EXPECT_TRUE(Invalidated());
  ASSERT_EQ(edit.m_lines.m_records.size(), before.size());
  EXPECT_EQ(std::memcmp(edit.m_lines.m_records.ToVector().data(), before.data(), before.size() * sizeof(LineRecord)), 0);
  edit.SetBold(0, edit.m_nLength, true);
  ExpectLinesFresh("bold");
  edit.SetFontSize(0, edit.m_nLength, 16);
  EXPECT_NE(edit.m_lines.m_records[0].end, before[0].end) << "larger text wraps elsewhere";
  ExpectLinesFresh("size");
  edit.Undo();
  edit.Undo();
  EXPECT_EQ(StyleAt(3).flags, StyleTextColor) << "runs without the attribute come back as they were";
  EXPECT_EQ(StyleAt(0).flags, 0);
  EXPECT_EQ(StyleAt(100).flags, 0);
  EXPECT_EQ(edit.m_nSelStart, 0u);
  EXPECT_EQ(edit.m_nSelLength, edit.m_nLength) << "the range is selected";
  EXPECT_EQ(edit.m_nAnchor, 0u) << "the anchor is the selection's fixed end";
  ExpectLinesFresh("bold undone");
}

TEST_F(EditingTest, DeletionUndoBringsImagesBack) {
  Start(L"a b c");
  edit.SetSelection(1, 0, 0);
  edit.InsertImage(3);
  // The first image has pushed the rest on by one, so position 4 is just after the "b" at 3. The
  // images end up at 1 and 4, both inside the six units deleted below.
  edit.SetSelection(4, 0, 0);
  edit.InsertImage(4);
  ASSERT_EQ(Text(), L"a  b  c");
  edit.SetSelection(0, 6, 0);
  edit.Delete(true, true);
  EXPECT_EQ(Text(), L"c");
  edit.Undo();
  EXPECT_EQ(Text(), L"a  b  c");
  EXPECT_EQ(ImageAt(1), 3);
  EXPECT_EQ(ImageAt(4), 4);
  EXPECT_EQ(edit.m_nSelLength, 6u);
  ExpectLinesFresh("images back");
  edit.Redo();
  EXPECT_EQ(Text(), L"c");
  EXPECT_EQ(edit.m_objectRuns.GetRunCount(), 0u);
}

TEST_F(EditingTest, UndoAndRedoSelectWhatTheyBringBack) {
  Start(L"xyz");
  edit.InsertTextAt(1, L"abc", false, false);
  edit.Undo();
  EXPECT_EQ(Text(), L"xyz");
  // Undoing an insertion leaves an empty selection where the text was. Redo selects the three
  // units again, with the anchor at their start and the caret at their end, 1 + 3 = 4.
  EXPECT_EQ(edit.m_nCaret, 1u);
  EXPECT_EQ(edit.m_nSelLength, 0u);
  EXPECT_EQ(edit.m_nAnchor, 1u);
  edit.Redo();
  EXPECT_EQ(Text(), L"xabcyz");
  EXPECT_EQ(edit.m_nSelStart, 1u);
  EXPECT_EQ(edit.m_nSelLength, 3u);
  EXPECT_EQ(edit.m_nCaret, 4u);
  EXPECT_EQ(edit.m_nAnchor, 1u);
  // Redo at the newest step and undo past the oldest do nothing.
  edit.Redo();
  EXPECT_EQ(Text(), L"xabcyz");
  edit.Undo();
  edit.Undo();
  EXPECT_EQ(Text(), L"xyz");
  EXPECT_EQ(edit.m_undo.IsAtStart(), 1);
}

TEST_F(EditingTest, EditsBeyondTheLaidOutLines) {
  std::wstring s;
  for (int i = 0; i < 6000; ++i) s += L"line " + std::to_wstring(i) + L"\r\n";
  SetText(s);
  edit.EnsureLayout(0);
  // This is the precondition of the test: asking for the layout at 0 must leave the second half of
  // the text without lines, or the far edits would not go beyond the table.
  ASSERT_LT(edit.m_lines.LastLineEnd(), edit.m_nLength / 2);
  const uint32_t farAt = edit.m_nLength - 100;
  edit.InsertTextAt(farAt, L"farAt away ", false, false);
  // An edit past the last line has to lay out the text up to itself first.
  EXPECT_GE(edit.m_lines.LastLineEnd(), farAt);
  ExpectLinesFresh("insert far");
  edit.SetBold(farAt - 50, 30, true);
  ExpectLinesFresh("bold far");
  edit.Undo();
  edit.Undo();
  EXPECT_EQ(Text(), s);
  ExpectLinesFresh("undone far");
}

TEST_F(EditingTest, LinksFoundAgainWhenTheLengthStays) {
  Start(L"see www.example.org/page now");
  edit.EnsureLayout(edit.m_nLength);
  ASSERT_EQ(edit.m_lines.m_links.GetRunCount(), 1u);
  // One unit of the link replaced by an image: the length stays, the link is cut there.
  edit.SetSelection(15, 1, 0);
  ASSERT_EQ(edit.InsertImage(3), 1);
  ExpectLinesFresh("image in the link");
  edit.Undo();
  ExpectLinesFresh("image undone");
  edit.Redo();
  ExpectLinesFresh("image redone");
}

// Redo of an RTF insertion after a styled run gives the inserted text the styles it had:
// every piece's style (none too) is recorded, so the run before cannot grow over it.
TEST_F(EditingTest, RedoOfAStyledInsertionIsExact) {
  Start(L"bold plain");
  edit.SetBold(0, 4, true);
  edit.SetSelection(4, 0, 0);
  // The insertion has two pieces: "xy" without a style at 4 and 5, and "zw" in italics at 6 and 7.
  // The piece without a style is the one that the bold run ending at 4 could spread over.
  const std::wstring rtf = L"{\\rtf1 xy{\\i zw}}";
  edit.InsertRtf(rtf.c_str(), static_cast<uint32_t>(rtf.size()));
  ASSERT_EQ(Text(), L"boldxyzw plain");
  // The styles are saved as records and compared by content, since redo may give the runs other
  // entries in the style table.
  std::vector<StyleRecord> inserted;
  for (uint32_t i = 0; i < edit.m_nLength; ++i) inserted.push_back(StyleAt(i));
  EXPECT_EQ(inserted[4].flags & StyleBold, 0) << "the inserted text does not take the bold run's style";
  edit.Undo();
  EXPECT_EQ(Text(), L"bold plain");
  edit.Redo();
  ASSERT_EQ(Text(), L"boldxyzw plain");
  for (uint32_t i = 0; i < edit.m_nLength; ++i) EXPECT_TRUE(StyleAt(i).Equals(inserted[i])) << i;
}

TEST_F(EditingTest, WordBoundaries) {
  struct Case {
    const char* name;
    // The ideographs' literal is split before "ab" because a and b are hex digits and would be
    // read as part of the escape before them.
    std::wstring text;
    // The word is the half-open range from start to end. At a line end it is empty, 2 to 2, so it
    // does not run over the CR LF; at the text's end, position 7, the start is that of the last
    // word, 4.
    uint32_t position, start, end;
  } cases[] = {
      {"letters", L"hello world", 2, 0, 5},
      {"blanks", L"ab   cd", 3, 2, 5},
      {"accented letter ends the word", L"ab\x00E9z", 0, 0, 2},
      {"ideographs", L"\x6211\x4EEC\x7684" L"ab", 1, 0, 3},
      {"url pieces", L"go http://x.org", 4, 3, 7},
      {"surrogate pairs", L"a\xD83D\xDE00\xD83D\xDE00z", 3, 1, 5},
      {"line end", L"ab\r\ncd", 2, 2, 2},
      {"text start", L"abc def", 0, 0, 3},
      {"text end", L"abc def", 7, 4, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    edit.m_undo.Clear();
    SetText(c.text);
    edit.m_lines.ResetLines();
    EXPECT_EQ(edit.WordStart(c.position), c.start);
    EXPECT_EQ(edit.WordEnd(c.position), c.end);
  }
  // An image is a word by itself.
  SetText(L"ab cd");
  // The object is set over the blank at 2 directly, without InsertImage, so the text keeps its
  // five units and the object alone decides the word.
  edit.m_objectRuns.SetObjectRange(2, 1, ObjectImage, 3, 1);
  edit.m_lines.ResetLines();
  EXPECT_EQ(edit.WordStart(2), 2u);
  EXPECT_EQ(edit.WordEnd(2), 3u);
}

TEST_F(EditingTest, LongWordOverThreeLines) {
  // The narrow area breaks the 40 letters, units 2 to 41, over several lines, so the start has to
  // be looked for across line boundaries.
  SetArea(60);
  std::wstring word(40, L'w');
  SetText(L"x " + word + L" y");
  edit.m_lines.ResetLines();
  edit.EnsureLayout(4);
  ASSERT_GE(edit.m_lines.LineCount(), 3u);
  EXPECT_EQ(edit.WordStart(38), 2u) << "from the word's last line to its first";
  // Two lines are left, and the word goes on after them. WordEnd has to lay out more text to reach
  // 2 + 40 = 42 and not stop where the table does.
  edit.m_lines.TruncateLines(2);
  EXPECT_EQ(edit.WordEnd(4), 42u) << "laying out the text after the table's end";
}

// Edits that leave two units side by side that form a pair (CR and LF, or the halves of
// a surrogate pair): the selection they leave is empty, the caret stands before the pair,
// and the next key types there instead of deleting the pair. The caret of a replacement
// (typing or an image over the selection) stays after what replaced the selection.
TEST_F(EditingTest, ACollapseWhereAPairJoinsSelectsNothing) {
  enum { kDelete, kBackspace, kTyped, kImage };
  struct Row {
    const char* name;
    std::wstring text;
    uint32_t selStart, selLength;
    int action;
    std::wstring after;
    uint32_t caret;
    std::wstring typed;  // after typing Z
  } rows[] = {
      {"Delete", L"one\rtwo\nthree", 4, 3, kDelete, L"one\r\nthree", 3, L"oneZ\r\nthree"},
      {"Backspace", L"one\rtwo\nthree", 4, 3, kBackspace, L"one\r\nthree", 3, L"oneZ\r\nthree"},
      {"2 typed over it", L"one\rtwo\nthree", 4, 3, kTyped, L"one\r2\nthree", 5, L"one\r2Z\nthree"},
      {"an image over it", L"one\rtwo\nthree", 4, 3, kImage, L"one\r \nthree", 5, L"one\r Z\nthree"},
      {"the halves of an emoji", L"a\xD83DXY\xDE00" L"b", 2, 2, kDelete, L"a\xD83D\xDE00" L"b", 1,
       L"aZ\xD83D\xDE00" L"b"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Start(r.text);
    edit.SetSelection(r.selStart, r.selLength, 0);
    switch (r.action) {
      case kDelete: edit.SendMessage(WM_KEYDOWN, VK_DELETE, 1); break;
      case kBackspace: edit.SendMessage(WM_CHAR, 8, 1); break;
      case kTyped: edit.SendMessage(WM_CHAR, L'2', 1); break;
      default: ASSERT_EQ(edit.InsertImage(3), 1); break;
    }
    EXPECT_EQ(Text(), r.after);
    EXPECT_EQ(edit.m_nSelLength, 0u);
    EXPECT_EQ(edit.m_nCaret, r.caret);
    if (r.action == kImage) {
      EXPECT_EQ(ImageAt(4), 3);
    }
    ExpectLinesFresh(r.name);
    if (r.action == kDelete || r.action == kBackspace) {
      // The deletion's undo selects what it brings back; its redo collapses again.
      edit.Undo();
      EXPECT_EQ(Text(), r.text);
      EXPECT_EQ(edit.m_nSelStart, r.selStart);
      EXPECT_EQ(edit.m_nSelLength, r.selLength);
      edit.Redo();
      EXPECT_EQ(Text(), r.after);
      EXPECT_EQ(edit.m_nSelLength, 0u) << "redo";
      EXPECT_EQ(edit.m_nCaret, r.caret) << "redo";
    }
    edit.SendMessage(WM_CHAR, L'Z', 1);
    EXPECT_EQ(Text(), r.typed);
    ExpectLinesFresh(r.name);
  }
}

// The undo of typing that stood between a CR and an LF, and an insertion elsewhere while
// the caret's place joins a pair: no selection is left that the next key would delete.
TEST_F(EditingTest, UndoAndInsertionCollapseBeforeAJoinedPair) {
  Start(L"one\rX\nthree");
  edit.SetSelection(5, 0, 0);
  edit.SendMessage(WM_CHAR, 8, 1);
  EXPECT_EQ(Text(), L"one\r\nthree");
  EXPECT_EQ(edit.m_nCaret, 3u) << "the caret goes before the pair, not into it";
  edit.SendMessage(WM_CHAR, L'2', 1);
  edit.SetSelection(0, 2, 0);
  edit.Undo();
  EXPECT_EQ(Text(), L"one\r\nthree");
  EXPECT_EQ(edit.m_nSelLength, 0u);
  EXPECT_EQ(edit.m_nCaret, 3u);
  edit.SendMessage(WM_CHAR, L'W', 1);
  EXPECT_EQ(Text(), L"oneW\r\nthree");

  Start(L"ab\r\ncd");
  edit.SetSelection(0, 1, 0);
  edit.InsertTextAt(3, L"X", false, false);
  EXPECT_EQ(Text(), L"abX\r\ncd");
  EXPECT_EQ(edit.m_nSelLength, 0u);
  EXPECT_EQ(edit.m_nCaret, 3u);
  edit.SendMessage(WM_CHAR, L'Y', 1);
  EXPECT_EQ(Text(), L"abXY\r\ncd");
  ExpectLinesFresh("insert");
}

// Random edits, undo and redo over texts of CR, LF, surrogate halves and letters, so that
// their ends often join into pairs: afterwards the selection is empty unless the edit
// selects on purpose (the undo of a step that deleted, the redo of one that inserted),
// and the caret that a deletion, or the undo of an insertion, leaves stands on a
// character boundary. The lines after each edit are those of a fresh layout.
TEST_F(EditingTest, EditsWhoseEndsJoinAPairLeaveNoSelection) {
  std::mt19937 rng(26);
  static const wchar_t* pieces[] = {L"a", L"\r", L"\n", L"\r\n", L"\n\r", L"\xD83D", L"\xDE00", L"X"};
  auto randomText = [&](int n) {
    std::wstring t;
    for (int i = 0; i < n; ++i) t += pieces[rng() % 8];
    return t;
  };
  auto hasInsertion = [](const UndoStep* step) {
    for (const std::unique_ptr<UndoRecord>& r : *step)
      if (r->kind == UndoInsert) return true;
    return false;
  };
  for (int round = 0; round < 40 && !HasFailure(); ++round) {
    Start(randomText(12));
    std::string log;
    for (int step = 0; step < 30 && !HasFailure(); ++step) {
      const uint32_t len = edit.m_nLength;
      const uint32_t p = static_cast<uint32_t>(rng() % (len + 1));
      const uint32_t n = rng() % 3 == 0 ? 0 : 1 + static_cast<uint32_t>(rng() % 4);
      edit.SetSelection(p, std::min(n, len - p), 0);
      bool selects = false, collapses = true;
      switch (rng() % 8) {
        case 0:
          log += "del" + std::to_string(p) + "+" + std::to_string(edit.m_nSelLength) + " ";
          edit.SendMessage(WM_KEYDOWN, VK_DELETE, 1);
          break;
        case 1:
          log += "bs" + std::to_string(p) + "+" + std::to_string(edit.m_nSelLength) + " ";
          edit.SendMessage(WM_CHAR, 8, 1);
          break;
        case 2:
          log += "type" + std::to_string(p) + "+" + std::to_string(edit.m_nSelLength) + " ";
          edit.SendMessage(WM_CHAR, rng() % 2 ? L'x' : L'\r', 1);
          collapses = false;
          break;
        case 3:
          log += "img" + std::to_string(p) + "+" + std::to_string(edit.m_nSelLength) + " ";
          edit.InsertImage(3);
          collapses = false;
          break;
        case 4: {
          const uint32_t at = static_cast<uint32_t>(rng() % (len + 1));
          log += "ins" + std::to_string(at) + " ";
          edit.InsertTextAt(at, pieces[rng() % 8], false, false);
          collapses = false;
          break;
        }
        case 5:
        case 6: {
          if (edit.m_undo.IsAtStart()) continue;
          const UndoStep* s = edit.m_undo.GetCurrentStep();
          ASSERT_NE(s, nullptr);
          selects = !s->empty() && (*s)[0]->kind != UndoInsert;
          collapses = !selects;
          log += "undo ";
          edit.Undo();
          break;
        }
        default: {
          if (!edit.m_undo.CanRedo()) continue;
          edit.Redo();
          selects = hasInsertion(edit.m_undo.GetCurrentStep());
          collapses = !selects;
          log += "redo ";
          break;
        }
      }
      if (!selects) {
        ASSERT_EQ(edit.m_nSelLength, 0u) << log;
      }
      if (collapses) {
        uint32_t c = edit.m_nCaret;
        edit.SnapToCharBoundary(c, 0);
        ASSERT_EQ(c, edit.m_nCaret) << log;
      }
      ASSERT_NO_FATAL_FAILURE(ExpectLinesFresh(log));
    }
  }
}

// Deleting an image with the text after it leaves an empty object run where the image
// stood, until the next object edit. It holds no unit: the line ends around it pair as
// they do without it (the LF and the CR after it are one break), so an image inserted
// later elsewhere, which removes the empty run, leaves the lines as they were laid out.
TEST_F(EditingTest, AnEmptyObjectRunPartsNoLineBreakPair) {
  for (bool backspace : {false, true}) {
    SCOPED_TRACE(backspace ? "Backspace" : "Delete");
    Start(L"a\n\nZXY\r\nb");
    edit.SetSelection(3, 1, 0);
    ASSERT_EQ(edit.InsertImage(3), 1);
    edit.SetSelection(3, 3, 0);
    if (backspace) {
      edit.SendMessage(WM_CHAR, 8, 1);
    } else {
      edit.SendMessage(WM_KEYDOWN, VK_DELETE, 1);
    }
    ASSERT_EQ(Text(), L"a\n\n\r\nb");
    const std::vector<uint32_t> ends = {2, 4, 5, 6};  // "a" LF, LF CR, LF, "b"
    std::vector<uint32_t> laid;
    for (const LineRecord& r : Layout(0, edit.m_nLength)) laid.push_back(r.end);
    EXPECT_EQ(laid, ends);
    ExpectLinesFresh("image deleted");
    edit.SetSelection(edit.m_nLength, 0, 0);
    ASSERT_EQ(edit.InsertImage(3), 1);
    ExpectLinesFresh("image inserted at the end");
  }
}

// A link-styled run (a block pasted from another program can carry the link bit) keeps its
// style on every unit of its own when a character is typed inside it: the typed unit is
// unstyled, and its undo and redo give back the runs as they were each time.
TEST_F(EditingTest, TypingInsideALinkStyledRunAndItsUndoKeepItsUnits) {
  Start(L"aaaa");
  StyleRecord link;
  link.Zero();
  link.flags = StyleBold | StyleLink;
  edit.m_styleRuns.SetStyleRange(0, 4, &link, 1);
  auto styled = [&]() {
    std::wstring s;
    for (uint32_t i = 0; i < edit.m_nLength; ++i) s += StyleAt(i).Equals(link) ? L'L' : L'-';
    return s;
  };
  edit.SetSelection(2, 0, 0);
  edit.SendMessage(WM_CHAR, L'a', 1);
  ASSERT_EQ(Text(), L"aaaaa");
  EXPECT_EQ(styled(), L"LL-LL");
  for (int i = 0; i < 2; ++i) {
    edit.Undo();
    EXPECT_EQ(Text(), L"aaaa");
    EXPECT_EQ(styled(), L"LLLL") << "undo " << i;
    EXPECT_EQ(edit.m_styleRuns.GetRunCount(), 1u);
    edit.Redo();
    EXPECT_EQ(Text(), L"aaaaa");
    EXPECT_EQ(styled(), L"LL-LL") << "redo " << i;
  }
}

// Random public edits with undo and redo against a shadow model of the document states.
struct Cell {
  // One unit of a document state. Styles compare by content, not by table index, and the image is
  // -1 where there is none. Caret, selection and lines are not part of a state; Run checks them by
  // their own rules.
  KxChar unit;
  StyleRecord style;
  int32_t image;
  bool operator==(const Cell& o) const { return unit == o.unit && style.Equals(o.style) && image == o.image; }
};

// The model is a list of whole document states and a cursor to the present one. A new step appends
// a state, undo and redo move the cursor, and after each operation the control must read the same
// as the state at the cursor.
class EditingPropertyTest : public EditingTest {
 protected:
  std::vector<Cell> Read() {
    std::vector<Cell> out;
    std::wstring t = Text();
    for (uint32_t i = 0; i < t.size(); ++i) out.push_back(Cell{t[i], StyleAt(i), ImageAt(i)});
    return out;
  }
  uint32_t UndoDepth() const override { return 32; }
  void Run(uint32_t seed, int steps) {
    // The capacity is asked from the history itself, so the model drops old states exactly when
    // the control drops old steps.
    const uint32_t capacity = edit.m_undo.GetCapacity();
    std::mt19937 rng(seed);
    Start(L"Intro \x4E2D\x6587 www.example.org and\r\nmore \xD83D\xDE00 text");
    std::vector<std::vector<Cell>> states{Read()};
    size_t cursor = 0;
    std::string log;
    for (int step = 0; step < steps && !HasFailure(); ++step) {
      const uint32_t len = edit.m_nLength;
      // The position may be the text's end, and a range of up to 10 units may reach past it, so
      // clipping is exercised as well.
      const uint32_t p = static_cast<uint32_t>(rng() % (len + 1));
      const uint32_t n = 1 + static_cast<uint32_t>(rng() % 10);
      const uint32_t op = rng() % 100;
      bool newStep = false, merged = false;
      if (op < 20) {
        static const wchar_t* texts[] = {L"ab", L" ", L"\r\n", L"\x4E2D", L"\xD83D\xDE00", L"http://a.b ", L"x."};
        const wchar_t* t = texts[rng() % 7];
        log += "ins@" + std::to_string(p) + " ";
        edit.InsertTextAt(p, t, rng() % 2, rng() % 2);
        // The position lies within the text and no sample is empty, so this insertion is not
        // refused and a step is certain.
        newStep = true;
      } else if (op < 35) {
        // Two draws in three delete at the caret without a selection. Delete returns 0 at the
        // text's edge, and then the model must not expect a step.
        edit.SetSelection(std::min(p, len), rng() % 3 ? 0 : n, 0);
        const bool fwd = rng() % 2;
        log += std::string(fwd ? "del@" : "bs@") + std::to_string(p) + " ";
        newStep = edit.Delete(fwd, true) != 0;
      } else if (op < 55 && len) {
        // An empty text does not come here: draws 35 to 54 then fall to the image branch, so len -
        // 1 cannot wrap around.
        const uint32_t q = std::min(p, len - 1);
        const uint32_t which = rng() % 6;
        log += "attr" + std::to_string(which) + "@" + std::to_string(q) + " ";
        switch (which) {
          case 0: edit.SetFontSize(q, n, 8 + rng() % 10); break;
          case 1: edit.SetTextBackColor(q, n, rng() % 2 ? 0xFF : 0xFF00); break;
          case 2: edit.SetTextColor(q, n, rng() % 2 ? 0xFF0000 : 0xFF); break;
          case 3: edit.SetUnderline(q, n, rng() % 2); break;
          case 4: edit.SetBold(q, n, rng() % 2); break;
          default: edit.SetItalic(q, n, rng() % 2); break;
        }
        // A range of at least one unit makes a step even when it already has the attribute, so two
        // neighbouring states may be equal.
        newStep = true;
      } else if (op < 65) {
        edit.SetSelection(std::min(p, len), rng() % 2 ? 0 : n, 0);
        log += "img@" + std::to_string(p) + " ";
        newStep = edit.InsertImage(rng() % 2 ? 3 : 4) != 0;
      } else if (op < 80) {
        // A typed character, recorded as the keyboard records it (merging with the typing
        // before it), inserted and laid out.
        if (rng() % 3 == 0) edit.SetSelection(std::min(p, len), 0, 0);
        static const wchar_t typed[] = {L'q', L'r', L' ', L'\x4E2D'};
        const KxChar u = typed[rng() % 4];
        // The step is noted before the recording: if RecordTyping hands back the same one, the
        // character was merged into it; another one is a new step, and null means nothing was
        // recorded.
        UndoStep* current = edit.m_undo.IsAtStart() ? nullptr : edit.m_undo.GetCurrentStep();
        UndoStep* s = nullptr;
        const uint32_t at = edit.m_nCaret;
        edit.RecordTyping(at, &u, 1, data.m_charClasses.GetCharClass(u), s);
        merged = s && s == current;
        newStep = s && !merged;
        // Text, length and both kinds of runs are brought up to date before the lines, because the
        // layout reads them all.
        edit.m_text.Insert(at, &u, 1);
        edit.m_nLength += 1;
        edit.m_styleRuns.OnInsert(at, 1);
        edit.m_objectRuns.OnInsert(at, 1);
        edit.m_nCaret = edit.m_nAnchor = edit.m_nSelStart = at + 1;
        const uint32_t line = edit.m_lines.LineFromPosition(at, 0);
        // Layout starts one line early, since a changed word may now fit on the line before; line
        // is unsigned, so 0 is kept from wrapping.
        edit.RelayoutAfterEdit(line > 0 ? line - 1 : 0, line, 1, at);
        log += "type@" + std::to_string(at) + " ";
      } else if (op < 90) {
        log += "undo ";
        for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) {
          // Whether there is a step is asked before the call. Undo is still called at the oldest
          // state, where the cursor and the document must both stay.
          const bool can = !edit.m_undo.IsAtStart();
          edit.Undo();
          if (can) --cursor;
        }
      } else {
        log += "redo ";
        for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) {
          const bool can = edit.m_undo.CanRedo() != 0;
          edit.Redo();
          if (can) ++cursor;
        }
      }
      std::vector<Cell> now = Read();
      if (!capacity) {
        // Without a history the present state is the only one, so the comparison of states holds
        // by itself and the remaining checks do the testing.
        states.assign(1, now);
        cursor = 0;
      } else if (merged) {
        // A merged character changes the state that the current step leads to, so that state is
        // replaced, and the states after the cursor go.
        states.resize(cursor + 1);
        states[cursor] = now;
      } else if (newStep) {
        states.resize(cursor + 1);
        states.push_back(now);
        ++cursor;
        // A history of 32 steps joins 33 states. The 34th pushes out the oldest, and the cursor
        // moves down by one to stay on the newest.
        if (states.size() > capacity + 1) {
          states.erase(states.begin());
          --cursor;
        }
      }
      ASSERT_TRUE(now == states[cursor]) << log;
      ASSERT_EQ(edit.m_nLength, edit.m_text.GetLength()) << log;
      ASSERT_LE(edit.m_nSelStart + edit.m_nSelLength, edit.m_nLength) << log;
      ASSERT_EQ(edit.m_nAnchor, edit.m_nSelLength ? edit.m_nSelStart : edit.m_nCaret) << log;
      ASSERT_LE(edit.m_nCaret, edit.m_nLength) << log;
      ASSERT_LE(edit.m_undo.GetStepCount(), capacity) << log;
      // Without this wrapper a failed ASSERT inside the helper would end the helper and the loop
      // body would go on.
      ASSERT_NO_FATAL_FAILURE(ExpectLinesFresh(log));
      ExpectTableMatchesRunsOf();
    }
    while (!edit.m_undo.IsAtStart()) edit.Undo();
    // The front is the oldest state that undo can still reach, which is not the starting text once
    // steps have been dropped.
    EXPECT_TRUE(Read() == states.front()) << log << " [bottom]";
    ExpectLinesFresh(log + " [bottom]");
    while (edit.m_undo.CanRedo()) edit.Redo();
    EXPECT_TRUE(Read() == states.back()) << log << " [top]";
    ExpectLinesFresh(log + " [top]");
  }
  // Every entry of the shared table is held by as many runs as refer to it.
  void ExpectTableMatchesRunsOf() {
    // The runs are counted by style index and must equal the reference counts exactly, so a leaked
    // or missing reference shows at once. Entries that no run uses are not looked at.
    std::map<uint32_t, int32_t> held;
    for (const StyleRun& r : edit.m_styleRuns.GetRuns()) ++held[r.styleIndex];
    for (const auto& h : held) EXPECT_EQ(data.m_styleTable.GetRefCount(h.first), h.second);
  }
};

TEST_F(EditingPropertyTest, RandomEditsUndoRedo) {
  for (uint32_t seed = 1; seed <= 6 && !HasFailure(); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // All seeds run on the same control; Start resets the text and the history between them.
    Run(seed, 120);
  }
}

class EditingWithoutUndoTest : public EditingPropertyTest {
 protected:
  // SetUp picks this up, so the same random edits run on a control whose undo and redo calls must
  // leave the document alone.
  uint32_t UndoDepth() const override { return 0; }
};

TEST_F(EditingWithoutUndoTest, EditsStillWork) {
  Run(77, 80);
  EXPECT_EQ(edit.m_undo.GetStepCount(), 0u);
}

}  // namespace
