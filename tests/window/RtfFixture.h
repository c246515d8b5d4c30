// A created control for the RTF tests, with its text and the face of a style (the style
// and image at a position come with the layout fixture), and image files of the fixtures
// by their drive path under Wine.
#pragma once

#include <string>

#include "LayoutFixture.h"

inline std::wstring FixturePath(const char* name) {
  std::string s = std::string("Z:") + KX_FIXTURE_DIR + "/" + name;
  return std::wstring(s.begin(), s.end());
}

class RtfImportTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    RECT rc = {0, 0, 300, 200};
    ASSERT_EQ(edit.Create(parent, rc, &data, 0x201, 16, -1, 3000), 1);
    edit.m_nClientWidth = 300;
    edit.m_nClientHeight = 200;
  }
  std::wstring Text() {
    std::wstring s(edit.m_nLength, L'\0');
    if (edit.m_nLength) edit.m_text.GetText(0, &s[0], edit.m_nLength);
    return s;
  }
  void Start(const std::wstring& s) {
    SetText(L"");
    edit.m_nCaret = edit.m_nSelStart = edit.m_nSelLength = edit.m_nAnchor = 0;
    if (!s.empty()) edit.InsertTextAt(0, s.c_str(), false, false);
    edit.m_undo.Clear();
    edit.SetSelection(static_cast<uint32_t>(s.size()), 0, 0);
  }
  void Import(const std::string& rtf) {
    std::wstring w(rtf.begin(), rtf.end());
    edit.InsertRtf(w.c_str(), static_cast<uint32_t>(w.size()));
  }
  std::wstring FaceOf(const StyleRecord& r) {
    KxChar face[32];
    data.m_fontNames.GetName(edit.ResolveFontIndex(r), face);
    return face;
  }
};
