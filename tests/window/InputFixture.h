// A control on a real window driven by window messages as the keyboard, the mouse and the
// input method deliver them, with readers of its text and selection.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "EditColor.h"
#include "WindowFixture.h"

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.CreateParent(640, 480));
    Make(OptionMultiLine | OptionDetectUrls);
    // The caret (and the x that Up and Down remember) belongs to the focused control.
    // A window that an earlier test showed and destroyed may hand the activation on a
    // moment later, taking the focus with it: ask again until it stays.
    for (int i = 0; i < 100 && ::GetFocus() != edit.m_hWnd; ++i) {
      ::SetFocus(edit);
      PumpMessages();
      if (::GetFocus() != edit.m_hWnd) ::Sleep(10);
    }
    ASSERT_EQ(::GetFocus(), edit.m_hWnd);
  }
  void Make(uint32_t options) {
    RECT rc = {10, 10, 410, 310};
    ASSERT_EQ(edit.Create(parent, rc, &data, options, 128, -1, 3000), 1);
  }

  std::wstring Text() {
    KxLockGuard g(edit.m_lock);
    std::vector<KxChar> units(edit.m_nLength + 1);
    uint32_t got = edit.m_text.GetText(0, units.data(), edit.m_nLength);
    return std::wstring(units.data(), units.data() + got);
  }
  // Replaces the text without undo, laid out afresh on demand; caret and selection at 0.
  void SetText(const std::wstring& s) {
    KxLockGuard g(edit.m_lock);
    ReplaceText(edit, s);
    edit.m_nCaret = edit.m_nAnchor = edit.m_nSelStart = edit.m_nSelLength = 0;
    edit.m_undo.Clear();
    edit.EnsureLayout(edit.m_nLength);
    edit.UpdateScrollBar();
  }

  // Messages as the window thread receives them: posted and dispatched (without
  // TranslateMessage, so that a key-down makes no character of its own).
  void Post(UINT msg, WPARAM w, LPARAM l) {
    edit.PostMessage(msg, w, l);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  void KeyDown(UINT vk, int repeat = 0) { Post(WM_KEYDOWN, vk, repeat ? 0x40000001 : 1); }
  void KeyUp(UINT vk) { Post(WM_KEYUP, vk, 0xC0000001); }
  // A key pressed and released, with Ctrl and Shift held around it.
  void Press(UINT vk, int ctrl = 0, int shift = 0) {
    if (ctrl) KeyDown(VK_CONTROL);
    if (shift) KeyDown(VK_SHIFT);
    KeyDown(vk);
    KeyUp(vk);
    if (shift) KeyUp(VK_SHIFT);
    if (ctrl) KeyUp(VK_CONTROL);
  }
  void Type(const std::wstring& s) {
    for (wchar_t c : s) Post(WM_CHAR, c, 1);
  }
  static LPARAM Point(int32_t x, int32_t y) {
    return static_cast<LPARAM>((static_cast<uint32_t>(y) & 0xFFFF) << 16 | (static_cast<uint32_t>(x) & 0xFFFF));
  }
  // The client point in the middle of the unit at `pos` (at its left edge with `left`).
  POINT PointOf(uint32_t pos, int left = 0) {
    KxLockGuard g(edit.m_lock);
    uint32_t line = 0;
    POINT p = {0, 0}, q = {0, 0};
    SIZE s = {0, 0};
    EXPECT_TRUE(edit.PositionToPoint(pos, 0, &line, &p, &s));
    if (!left && pos < edit.m_nLength) {
      uint32_t line2 = 0;
      SIZE s2 = {0, 0};
      EXPECT_TRUE(edit.PositionToPoint(pos + 1, 0, &line2, &q, &s2));
      if (line2 == line && q.x > p.x) p.x = (p.x + q.x) / 2;
    }
    p.y += s.cy / 2;
    return p;
  }
  void Click(UINT down, UINT up, POINT p, WPARAM keys = MK_LBUTTON) {
    Post(down, keys, Point(p.x, p.y));
    if (up) Post(up, 0, Point(p.x, p.y));
  }

  uint32_t Caret() { return edit.m_nCaret; }
  std::pair<uint32_t, uint32_t> Sel() { return {edit.m_nSelStart, edit.m_nSelLength}; }

  CTestParent parent;
  CKxGlobalDataManage data;
  CEditColor edit;
};

// Holds a control's lock on another thread until released (with a watchdog, so that a
// failing test cannot hang the run).
class LockHolder {
 public:
  explicit LockHolder(RecursiveLock& lock) : m_lock(lock) {
    m_thread = std::thread([this] {
      m_lock.Lock();
      m_held = 1;
      DWORD start = GetTickCount();
      while (!m_release && GetTickCount() - start < 10000) Sleep(1);
      m_lock.Unlock();
      m_held = 0;
    });
    while (!m_held) Sleep(1);
  }
  ~LockHolder() { Release(); }
  void Release() {
    m_release = 1;
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  RecursiveLock& m_lock;
  std::thread m_thread;
  std::atomic<int> m_held{0};
  std::atomic<int> m_release{0};
};
