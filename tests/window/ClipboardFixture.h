// A control with a document put together directly (text, style runs, images), and what
// the clipboard holds, read back format by format.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "ClipboardAccess.h"
#include "EditColor.h"
#include "WindowFixture.h"

// What one clipboard format holds: its bytes as GlobalSize gives them; `present` 0 when
// the format is absent.
struct ClipboardFormat {
  int present = 0;
  std::vector<uint8_t> bytes;
};

inline ClipboardFormat ReadClipboardFormat(HWND owner, UINT format) {
  ClipboardFormat out;
  if (!OpenClipboardWithin(owner)) {
    ADD_FAILURE() << "the clipboard cannot be opened";
    return out;
  }
  HANDLE h = ::GetClipboardData(format);
  if (h) {
    const void* p = ::GlobalLock(h);
    if (p) {
      out.present = 1;
      out.bytes.assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + ::GlobalSize(h));
      ::GlobalUnlock(h);
    }
  }
  ::CloseClipboard();
  return out;
}

// The formats placed on the clipboard, in the order in which they were placed (without
// those the system makes from them).
inline std::vector<UINT> ClipboardFormats(HWND owner) {
  std::vector<UINT> out;
  if (!OpenClipboardWithin(owner)) {
    ADD_FAILURE() << "the clipboard cannot be opened";
    return out;
  }
  for (UINT f = ::EnumClipboardFormats(0); f; f = ::EnumClipboardFormats(f)) out.push_back(f);
  ::CloseClipboard();
  return out;
}

// Puts `bytes` under each format, after emptying the clipboard.
inline void PutClipboard(HWND owner, const std::vector<std::pair<UINT, std::vector<uint8_t>>>& formats) {
  ASSERT_TRUE(OpenClipboardWithin(owner));
  ::EmptyClipboard();
  for (const auto& f : formats) {
    HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE, f.second.size());
    ASSERT_TRUE(h);
    void* p = ::GlobalLock(h);
    if (!f.second.empty()) std::memcpy(p, f.second.data(), f.second.size());
    ::GlobalUnlock(h);
    if (!::SetClipboardData(f.first, h)) ::GlobalFree(h);
  }
  ::CloseClipboard();
}

inline std::vector<uint8_t> WideBytes(const std::wstring& s, bool nul = true) {
  std::vector<uint8_t> b(reinterpret_cast<const uint8_t*>(s.c_str()),
                         reinterpret_cast<const uint8_t*>(s.c_str()) + 2 * (s.size() + (nul ? 1 : 0)));
  return b;
}

inline std::wstring Z(const char* unixPath) {
  std::wstring w = L"Z:";
  for (const char* p = unixPath; *p; ++p) w.push_back(*p == '/' ? L'\\' : static_cast<wchar_t>(*p));
  return w;
}

inline StyleRecord MakeStyle(uint16_t flags, uint8_t size = 0, KxColor text = 0, KxColor back = 0, uint32_t font = 0) {
  StyleRecord r;
  r.Zero();
  r.flags = flags;
  if (flags & StyleSize) r.size = size;
  if (flags & StyleTextColor) r.textR = KxRed(text), r.textG = KxGreen(text), r.textB = KxBlue(text);
  if (flags & StyleBackColor) r.backR = KxRed(back), r.backG = KxGreen(back), r.backB = KxBlue(back);
  if (flags & StyleFont) r.fontHigh = static_cast<uint8_t>(font >> 8), r.fontLow = static_cast<uint8_t>(font);
  return r;
}

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.CreateParent());
    ASSERT_EQ(edit.Create(parent, rc, &data, 0x201, 128, -1, 3000), 1);
  }
  // Replaces the document with `text`, unstyled.
  void SetDoc(const std::wstring& text) {
    edit.m_text.Clear();
    edit.m_styleRuns.Clear();
    edit.m_objectRuns.Clear();
    edit.m_text.Insert(0, text.data(), static_cast<uint32_t>(text.size()));
    edit.m_nLength = static_cast<uint32_t>(text.size());
    edit.m_nCaret = edit.m_nSelStart = edit.m_nSelLength = 0;
  }
  void SetStyle(uint32_t pos, uint32_t len, const StyleRecord& r) { edit.m_styleRuns.SetStyleRange(pos, len, &r, 1); }
  void SetImage(uint32_t pos, int32_t id) { edit.m_objectRuns.SetObjectRange(pos, 1, ObjectImage, id, 1); }
  void Select(uint32_t start, uint32_t length) {
    edit.m_nSelStart = start;
    edit.m_nSelLength = length;
    edit.m_nCaret = start + length;
  }
  std::wstring DocText() {
    std::vector<KxChar> t(edit.m_nLength + 1, 0);
    edit.m_text.GetText(0, t.data(), edit.m_nLength);
    return std::wstring(t.data(), edit.m_nLength);
  }
  // An image from the test fixtures, registered in the shared table.
  int FixtureImage() {
    const std::wstring path = Z(KX_FIXTURE_DIR "/quads_300x200.bmp");
    return data.m_imageTable.AddImage(path.c_str());
  }

  CTestParent parent;
  CKxGlobalDataManage data;
  CEditColor edit;
  RECT rc = {10, 10, 310, 210};
};
