// The main dialog created in the test's own process from the program's template (the
// test program links the same resources), with a message loop registered for it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MainDlg.h"
#include "StressTest.h"
#include "TempFiles.h"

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
  // Puts on the clipboard, for the random edits to paste, what the control copies from
  // `textFile` opened with images inserted (three side by side, one apart) and two styles:
  // the same piece every time, whatever the test before left there.
  void CopyPieceWithImages(const std::wstring& textFile, TempFolder& dir) {
    CEditColor& e = dlg->m_editColor;
    e.OpenTextFile(textFile.c_str(), -1, 0);
    const int id = dlg->m_globalData.m_imageTable.AddImage(dir.Write(L"piece.bmp", BmpFile(12, 9)).c_str());
    for (uint32_t at : {3u, 4u, 5u, 11u}) {
      e.SetSelection(at, 0, 0);
      ASSERT_EQ(e.InsertImage(id), 1);
    }
    e.SetBold(0, 4, true);
    e.SetTextColor(2, 6, TextColors[1]);
    e.SetSelection(0, 16, 0);
    ASSERT_EQ(e.Copy(), 1);
  }
  HWND AnchoredChild(const LayoutAnchor& a) const {
    return a.id == kLayoutEditControl ? dlg->m_editColor.m_hWnd : ::GetDlgItem(dlg->m_hWnd, a.id);
  }

  CMessageLoop loop;
  std::unique_ptr<CMainDlg> dlg;
};
