// A message sent to the control while the window thread is inside one of the control's
// operations and waits there for a shared table's lock (held by another thread): the wait
// lets sent messages through, and the handler must find its control busy rather than edit
// the document under the operation's feet. The result is compared with the same edits made
// one after the other on a second control.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "ScreenFixture.h"
#include "Watchdog.h"
#include "host/DocumentChecks.h"

namespace {

bool KnownKind(int32_t kind) {
  switch (kind) {
    case UndoStyle: case UndoInsert: case UndoDelete: case UndoFont: case UndoSize: case UndoTextColor:
    case UndoBackColor: case UndoBold: case UndoItalic: case UndoUnderline: case UndoImage:
    case UndoObjectsRemoved:
      return true;
    default:
      return false;
  }
}

// The text, then the style flags of each unit in hex ("." for none).
std::string Describe(const Document& d) {
  std::string s(d.text.begin(), d.text.end());
  s += " styles:";
  for (size_t i = 0; i < d.text.size(); ++i) {
    StyleRecord r;
    std::memcpy(&r, d.styles.data() + i * sizeof(StyleRecord), sizeof(StyleRecord));
    char flags[8];
    std::snprintf(flags, sizeof(flags), " %x", static_cast<unsigned>(r.flags));
    s += r.flags ? flags : " .";
  }
  return s;
}

class HandlerReentryTest : public ScreenTest {
 protected:
  void TearDown() override {
    if (reference.m_hWnd) reference.DestroyWindow();
    if (edit.m_hWnd) edit.DestroyWindow();
  }
  void MakeBoth(uint32_t undoDepth) {
    RECT rc = {0, 0, 400, 200}, below = {0, 210, 400, 410};
    ASSERT_EQ(edit.Create(ShownParent(), rc, &data, OptionMultiLine, undoDepth, -1, 3000), 1);
    ASSERT_EQ(reference.Create(ShownParent(), below, &data, OptionMultiLine, undoDepth, -1, 3000), 1);
    Settle();
    for (CEditColor* e : {&edit, &reference}) {
      KxLockGuard g(e->m_lock);
      ReplaceText(*e, L"0123456789abcdefghij");
      e->m_nCaret = e->m_nSelStart = e->m_nSelLength = e->m_nAnchor = 0;
      e->m_lines.ResetLines();
      e->EnsureLayout(0);
    }
  }

  // Runs `operation` on the window thread while another thread holds the shared style
  // table's lock; a third thread sends the control `msg` once the window thread waits for
  // that lock, and then the holder lets go. 1 when the window thread was seen waiting.
  int WhileTheTableIsBusy(const std::function<void()>& operation, UINT msg, WPARAM w, LPARAM l) {
    RecursiveLock& table = data.m_styleTable.m_lock;
    std::atomic<int> held(0), sent(0), sawWait(0);
    std::thread holder([&] {
      table.Lock();
      held = 1;
      for (int i = 0; i < 5000 && !sent; ++i) ::Sleep(1);
      table.Unlock();
    });
    while (!held) ::Sleep(1);
    std::thread sender([&] {
      for (int i = 0; i < 5000 && table.Count() < 2; ++i) ::Sleep(1);
      sawWait = table.Count() >= 2;
      DWORD_PTR result = 0;
      ::SendMessageTimeoutW(edit, msg, w, l, SMTO_NORMAL, 5000, &result);
      sent = 1;
    });
    operation();
    sender.join();
    holder.join();
    PumpMessages();
    return sawWait.load();
  }

  // The documents agree, and so do the undo steps: the same records step by step, each
  // undone leaving the same document, down to the start of the history.
  void ExpectSameDocumentAndHistory() {
    for (int level = 0; level < 16; ++level) {
      SCOPED_TRACE("undo level " + std::to_string(level));
      const Document got = Snapshot(edit, data.m_styleTable), want = Snapshot(reference, data.m_styleTable);
      EXPECT_TRUE(got == want) << "got " << Describe(got) << "\nwant " << Describe(want);
      ASSERT_EQ(edit.m_undo.IsAtStart(), reference.m_undo.IsAtStart());
      if (edit.m_undo.IsAtStart()) return;
      UndoStep* a = edit.m_undo.GetCurrentStep();
      UndoStep* b = reference.m_undo.GetCurrentStep();
      ASSERT_TRUE(a && b);
      ASSERT_EQ(a->size(), b->size());
      for (size_t i = 0; i < a->size(); ++i) {
        const UndoRecord& x = *(*a)[i];
        const UndoRecord& y = *(*b)[i];
        EXPECT_TRUE(KnownKind(x.kind)) << "record " << i << " of kind " << x.kind;
        EXPECT_EQ(x.kind, y.kind) << "record " << i;
        EXPECT_EQ(x.value, y.value) << "record " << i;
        EXPECT_EQ(x.position, y.position) << "record " << i;
        EXPECT_EQ(x.length, y.length) << "record " << i;
        EXPECT_TRUE(x.data == y.data) << "record " << i;
      }
      edit.Undo();
      reference.Undo();
    }
    ADD_FAILURE() << "the history did not come to its start";
  }

  CEditColor reference;
};

// The character sent during SetBold is dropped (the control is busy, as it is for another
// thread's operation); typed again afterwards, it follows the bold as a second edit.
TEST_F(HandlerReentryTest, CharacterSentWhileSetBoldWaitsForTheStyleTable) {
  Watchdog watchdog(30000);
  MakeBoth(16);
  ASSERT_EQ(WhileTheTableIsBusy([&] { edit.SetBold(5, 5, true); }, WM_CHAR, L'x', 1), 1);
  ::SendMessageW(edit, WM_CHAR, L'x', 1);
  reference.SetBold(5, 5, true);
  ::SendMessageW(reference, WM_CHAR, L'x', 1);
  ExpectSameDocumentAndHistory();
}

// With room for one step, a character typed inside SetBold's filling of its record would
// free the step that SetBold goes on writing.
TEST_F(HandlerReentryTest, CharacterSentWhileSetBoldFillsItsOnlyStep) {
  Watchdog watchdog(30000);
  MakeBoth(1);
  for (CEditColor* e : {&edit, &reference}) e->SetBold(5, 5, true);  // the run is bold already
  ASSERT_EQ(WhileTheTableIsBusy([&] { edit.SetBold(5, 5, true); }, WM_CHAR, L'x', 1), 1);
  ::SendMessageW(edit, WM_CHAR, L'x', 1);
  reference.SetBold(5, 5, true);
  ::SendMessageW(reference, WM_CHAR, L'x', 1);
  ASSERT_EQ(edit.m_undo.GetStepCount(), 1u);
  ExpectSameDocumentAndHistory();
}

// The other kinds of sent input meet the same busy control: a key, a scroll, an edit
// command and a click sent during the operation change nothing of the document beyond
// what the operation itself does.
TEST_F(HandlerReentryTest, OtherSentInputDuringAnOperationIsDropped) {
  Watchdog watchdog(30000);
  struct Case {
    const char* name;
    UINT msg;
    WPARAM w;
    LPARAM l;
  } cases[] = {
      {"Delete key", WM_KEYDOWN, VK_DELETE, 1},
      {"Ctrl+A", WM_KEYDOWN, 'A', 1},
      {"undo command", WM_COMMAND, EditCommandUndo, 0},
      {"delete command", WM_COMMAND, EditCommandDelete, 0},
      {"click", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 5)},
  };
  MakeBoth(16);
  for (CEditColor* e : {&edit, &reference}) e->InsertTextAt(20, L"klmno", false, false);
  uint32_t start = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start += 3;  // a range without a style run, so that the change looks the style up
    edit.SetSelection(0, 0, 0);
    reference.SetSelection(0, 0, 0);
    edit.m_bCtrlDown = c.msg == WM_KEYDOWN && c.w == 'A';
    ASSERT_EQ(WhileTheTableIsBusy([&] { edit.SetItalic(start, 2, true); }, c.msg, c.w, c.l), 1);
    edit.m_bCtrlDown = 0;
    if (::GetCapture() == edit.m_hWnd) ::ReleaseCapture();
    reference.SetItalic(start, 2, true);
    const Document got = Snapshot(edit, data.m_styleTable), want = Snapshot(reference, data.m_styleTable);
    EXPECT_TRUE(got == want) << "got " << Describe(got) << "\nwant " << Describe(want);
    EXPECT_EQ(edit.m_nSelLength, 0u);
    EXPECT_EQ(edit.m_undo.GetStepCount(), reference.m_undo.GetStepCount());
  }
}

}  // namespace
