// Random edits of the host's control.
#include "StressTest.h"

#include <cstdio>
#include <cstdlib>


const COLORREF HighlightColors[6] = {0x00FF00, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x0000FF, 0x0066FF};
const COLORREF TextColors[6] = {0x663300, 0x003397, 0x008000, 0x660066, 0x008080, 0x808000};
// "哈哈哈哈", fifteen a, a space, CR LF, a tab.
const wchar_t* const TextPieces[5] = {L"\x54C8\x54C8\x54C8\x54C8", L"aaaaaaaaaaaaaaa", L" ", L"\r\n", L"\t"};

namespace {

int Draw(int n) { return std::rand() % n; }

// s = r(L), then a selection of r(L - s) units from s; it never reaches the last unit.
void RandomSelection(CEditColor& edit, uint32_t length) {
  uint32_t start = static_cast<uint32_t>(Draw(static_cast<int>(length)));
  uint32_t count = static_cast<uint32_t>(Draw(static_cast<int>(length - start)));
  edit.SetSelection(start, count, true);
}

// The value of style op 5 to 9: a text colour, a background colour, a size (the thread
// 12 or 9, SingTest anything below 255), bold on or off, underline on or off.
uint32_t DrawStyleValue(int op, RandomEditCaller caller) {
  switch (op) {
    case 5: return TextColors[Draw(6)];
    case 6: return HighlightColors[Draw(6)];
    case 7: return static_cast<uint32_t>(caller == EditFromThread ? (Draw(2) == 1 ? 12 : 9) : Draw(255));
    default: return Draw(10) > 5 ? 1u : 0u;
  }
}

void ApplyStyle(CEditColor& edit, int op, uint32_t value) {
  uint32_t start = edit.m_nSelStart, length = edit.m_nSelLength;
  switch (op) {
    case 5: edit.SetTextColor(start, length, static_cast<COLORREF>(value)); break;
    case 6: edit.SetTextBackColor(start, length, static_cast<COLORREF>(value)); break;
    case 7: edit.SetFontSize(start, length, static_cast<int32_t>(value)); break;
    case 8: edit.SetBold(start, length, value != 0); break;
    case 9: edit.SetUnderline(start, length, value != 0); break;
  }
}

}  // namespace

int RandomEdit(CEditColor& edit, CString& text, RandomEditCaller caller) {
  KxLockGuard hold(edit.m_lock);
  int op = Draw(10);
  uint32_t length = edit.m_nLength;
  // rand() gives at most 32767: longer texts are drawn over their first 32767 units.
  if (length > 0 && op != 0 && op != 3 && op != 4) {
    switch (op) {
      case 1:
        RandomSelection(edit, length);
        edit.Delete(true, true);
        break;
      case 2:
        RandomSelection(edit, length);
        edit.Paste();
        break;
      default: {  // 5 to 9: a style on a random selection
        RandomSelection(edit, length);
        uint32_t value = DrawStyleValue(op, caller);
        if (edit.m_nSelLength) {
          ApplyStyle(edit, op, value);
          edit.UpdateCaret(false);
        }
        edit.EnsureCaretVisible();
        edit.UpdateCaret(false);
        break;
      }
    }
    return op;
  }
  switch (op) {
    case 0: {
      uint32_t position = length > 0 ? static_cast<uint32_t>(Draw(static_cast<int>(length))) : 0;
      int k = Draw(10);
      for (int i = 0; i < k; ++i) text += TextPieces[Draw(5)];
      edit.InsertTextAt(position, text.GetString(), true, false);
      break;
    }
    case 3:
      edit.Undo();
      break;
    case 4:
      edit.Redo();
      break;
  }
  return op;
}

void FormatPassLine(wchar_t* out, size_t capacity, int pass, int op, const RecursiveLock& lock) {
  swprintf(out, capacity, L"runcount:%d, Operate Is:%d, %d, %d\r\n", pass, op, static_cast<int>(lock.Count()),
           static_cast<int>(lock.Depth()));
}
