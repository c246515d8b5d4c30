// The main dialog created in the test's own process from the program's template (the
// test program links the same resources), with a message loop registered for it.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "MainDlg.h"

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _Module.Init(nullptr, ::GetModuleHandleW(nullptr));
    ASSERT_TRUE(_Module.AddMessageLoop(&loop));
    dlg.reset(new CMainDlg());
  }
  void TearDown() override {
    if (dlg && dlg->m_hWnd) dlg->CloseDialog(2);
    Pump();
    dlg.reset();
    _Module.RemoveMessageLoop();
  }
  void Create() {
    ASSERT_TRUE(dlg->Create(nullptr));
    ASSERT_TRUE(dlg->m_bEditCreated);
  }
  static void Pump() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) continue;
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  LRESULT Command(int id) { return ::SendMessageW(dlg->m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  // A child's rectangle in the dialog's client coordinates.
  RECT ChildRect(HWND child) const {
    RECT r;
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, dlg->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  HWND AnchoredChild(const LayoutAnchor& a) const {
    return a.id == kLayoutEditControl ? dlg->m_editColor.m_hWnd : ::GetDlgItem(dlg->m_hWnd, a.id);
  }

  CMessageLoop loop;
  std::unique_ptr<CMainDlg> dlg;
};
