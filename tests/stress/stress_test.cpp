// The stress-test thread for a bounded time (QUELVIN_STRESS_SECONDS, 20 by default)
// while the window thread presses SingTest, clicks and types into the control and resizes
// the dialog; a watchdog turns a hang into a failure. Afterwards the document must be
// consistent, and undoing as far as the history goes and redoing it all keeps it so and
// ends at the same document.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "ControlCalls.h"
#include "TempFiles.h"
#include "host/HostFixture.h"

namespace {

int StressSeconds() {
  const char* s = std::getenv("QUELVIN_STRESS_SECONDS");
  int n = s ? std::atoi(s) : 20;
  return n > 0 ? n : 20;
}

// Ends the process when the test has not finished in time.
class Watchdog {
 public:
  explicit Watchdog(DWORD ms) : m_ms(ms), m_done(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    m_thread = ::CreateThread(nullptr, 0, Proc, this, 0, nullptr);
  }
  ~Watchdog() {
    ::SetEvent(m_done);
    ::WaitForSingleObject(m_thread, INFINITE);
    ::CloseHandle(m_thread);
    ::CloseHandle(m_done);
  }

 private:
  static DWORD WINAPI Proc(LPVOID p) {
    Watchdog* w = static_cast<Watchdog*>(p);
    if (::WaitForSingleObject(w->m_done, w->m_ms) == WAIT_TIMEOUT) {
      std::fprintf(stderr, "watchdog: the stress test hung; failing\n");
      std::fflush(stderr);
      ::TerminateProcess(::GetCurrentProcess(), 3);
    }
    return 0;
  }
  DWORD m_ms;
  HANDLE m_done;
  HANDLE m_thread;
};

std::wstring DocumentText(CEditColor& e) {
  std::wstring s(e.m_text.GetLength(), L'\0');
  if (!s.empty()) e.m_text.GetText(0, &s[0], e.m_text.GetLength());
  return s;
}

struct Document {
  std::wstring text;
  std::vector<std::pair<StyleRun, StyleRecord>> styles;
  std::vector<ObjectRun> objects;
  bool operator==(const Document& o) const {
    if (text != o.text || styles.size() != o.styles.size() || objects.size() != o.objects.size()) return false;
    for (size_t i = 0; i < styles.size(); ++i) {
      const StyleRun& a = styles[i].first;
      const StyleRun& b = o.styles[i].first;
      if (a.start != b.start || a.length != b.length ||
          std::memcmp(&styles[i].second, &o.styles[i].second, sizeof(StyleRecord)) != 0)
        return false;
    }
    for (size_t i = 0; i < objects.size(); ++i)
      if (std::memcmp(&objects[i], &o.objects[i], sizeof(ObjectRun)) != 0) return false;
    return true;
  }
};

Document Snapshot(CEditColor& e, StyleTable& table) {
  Document d;
  d.text = DocumentText(e);
  for (const StyleRun& r : e.m_styleRuns.GetRuns()) {
    StyleRecord rec;
    rec.Zero();
    table.GetStyle(r.styleIndex, &rec);
    d.styles.push_back({r, rec});
  }
  d.objects = e.m_objectRuns.GetRuns();
  return d;
}

// The length agrees with the buffer; the runs are sorted, disjoint and inside the text,
// and every live style entry is referenced exactly by the runs that name it; the lines
// laid out so far (up to the first estimated one) equal a fresh layout.
void ExpectConsistent(CEditColor& e, StyleTable& table, const char* when) {
  SCOPED_TRACE(when);
  KxLockGuard hold(e.m_lock);
  ASSERT_EQ(e.m_nLength, e.m_text.GetLength());
  std::map<uint32_t, int> refs;
  uint32_t end = 0;
  for (const StyleRun& r : e.m_styleRuns.GetRuns()) {
    EXPECT_GE(r.start, end);
    EXPECT_GT(r.length, 0u);
    EXPECT_LE(r.start + r.length, e.m_nLength);
    end = r.start + r.length;
    ++refs[r.styleIndex];
  }
  for (uint32_t i = 0; i < table.GetEntryCount(); ++i) {
    if (!table.IsLive(i)) continue;
    EXPECT_EQ(table.GetRefCount(i), refs[i]) << "style entry " << i;
  }
  for (const auto& kv : refs) EXPECT_TRUE(table.IsLive(kv.first)) << "run names a freed entry " << kv.first;
  end = 0;
  for (const ObjectRun& r : e.m_objectRuns.GetRuns()) {
    EXPECT_GE(r.start, end);
    EXPECT_LE(r.start + r.length, e.m_nLength);
    end = r.start + r.length;
  }
  EXPECT_LE(e.m_nCaret, e.m_nLength);
  EXPECT_LE(e.m_nSelStart + e.m_nSelLength, e.m_nLength);
  EXPECT_LE(e.m_nAnchor, e.m_nLength);

  e.EnsureLayout(e.m_nLength);
  std::vector<LineRecord> fresh;
  e.LayoutLines(0, e.m_nLength, &fresh, 0, 0xFFFFFFFFu, 0, nullptr, nullptr);
  const std::vector<LineRecord>& recs = e.m_lines.m_records;
  for (size_t i = 0; i < recs.size(); ++i) {
    if (recs[i].flags & 0x01) break;  // estimated lines are not what a fresh layout gives
    ASSERT_LT(i, fresh.size());
    const LineRecord& a = recs[i];
    const LineRecord& b = fresh[i];
    ASSERT_TRUE(a.end == b.end && a.bottom == b.bottom && a.width == b.width && a.descent == b.descent &&
                a.flags == b.flags)
        << "line " << i << ": end " << a.end << "/" << b.end << " bottom " << a.bottom << "/" << b.bottom
        << " width " << a.width << "/" << b.width << " flags " << int(a.flags) << "/" << int(b.flags);
  }
}

TEST_F(HostTest, StressThreadWithWindowThreadInput) {
  const int seconds = StressSeconds();
  Watchdog watchdog(static_cast<DWORD>(seconds + 90) * 1000);
  Create();
  dlg->ShowWindow(SW_SHOWNA);
  CEditColor& e = dlg->m_editColor;
  TempFolder dir;
  std::wstring seed;
  for (int i = 0; i < 40; ++i) seed += L"Line of seed text with www.example.com/" + std::to_wstring(i) + L" in it.\r\n";
  e.OpenTextFile(dir.Write(L"seed.txt", Utf16File(seed)).c_str(), -1, 0);
  ASSERT_EQ(e.m_nLength, seed.size());

  std::srand(12345);
  RECT start;
  ::GetWindowRect(dlg->m_hWnd, &start);
  Command(IDC_TESTTHREAD);
  ASSERT_EQ(dlg->IsTestRunning(), 1);
  DWORD begin = ::GetTickCount();
  int actions = 0;
  while (::GetTickCount() - begin < static_cast<DWORD>(seconds) * 1000) {
    RECT rc;
    ::GetClientRect(e.m_hWnd, &rc);
    switch (std::rand() % 6) {
      case 0:
        Command(IDC_SINGTEST);
        break;
      case 1: {
        LPARAM at = MAKELPARAM(std::rand() % (rc.right + 1), std::rand() % (rc.bottom + 1));
        ::SendMessageW(e.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::SendMessageW(e.m_hWnd, WM_LBUTTONUP, 0, at);
        break;
      }
      case 2: {
        static const wchar_t keys[] = L"abc \r\t\x54C8";
        ::SendMessageW(e.m_hWnd, WM_CHAR, keys[std::rand() % 7], 1);
        break;
      }
      case 3:
        ::SetWindowPos(dlg->m_hWnd, nullptr, 0, 0, start.right - start.left - 50 + std::rand() % 400,
                       start.bottom - start.top - 50 + std::rand() % 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
      case 4:
        if (std::rand() % 20 == 0) {
          Command(IDC_STOP);
          Command(IDC_TESTTHREAD);
          EXPECT_LE(dlg->LiveTestThreads(), 1);
        }
        break;
      default:
        ::Sleep(5);
        break;
    }
    Pump();
    ++actions;
  }
  Command(IDC_STOP);
  ASSERT_TRUE(dlg->WaitForTestThreads(30000));
  Pump();
  std::printf("stress: %d window-thread actions in %d s; final length %u\n", actions, seconds, e.m_nLength);
  ExpectConsistent(e, dlg->m_globalData.m_styleTable, "after the stress run");

  if (!HasUndo<CEditColor>() || !HasRedo<CEditColor>()) {
    std::printf("stress: undo and redo are not in this build; the history round trip is not checked\n");
    return;
  }
  Document end = Snapshot(e, dlg->m_globalData.m_styleTable);
  // Undo as far as the history goes (it holds at most its capacity of steps; an undo at
  // its start does nothing), then redo as often.
  const uint32_t steps = e.m_undo.GetCapacity() + 2;
  for (uint32_t i = 0; i < steps; ++i) {
    CallUndo(e);
    ExpectConsistent(e, dlg->m_globalData.m_styleTable, "while undoing");
  }
  for (uint32_t i = 0; i < steps; ++i) {
    CallRedo(e);
    ExpectConsistent(e, dlg->m_globalData.m_styleTable, "while redoing");
  }
  EXPECT_TRUE(Snapshot(e, dlg->m_globalData.m_styleTable) == end) << "undo all and redo all changed the document";
}

}  // namespace
