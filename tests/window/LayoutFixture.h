// A control created for layout checks, with text put straight into its buffer, images of
// sizes the test chooses (TestImages.h), reference measurements made with GDI directly,
// and the style and image at a position.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "EditColor.h"
#include "TestImages.h"
#include "WindowFixture.h"

class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(parent.CreateParent(800, 600)); }

  // Creates the control with a client area of the given size.
  void Make(uint32_t options, int32_t width = 400, int32_t height = 300) {
    RECT rc = {0, 0, width, height};
    ASSERT_EQ(edit.Create(parent, rc, &data, options, 16, -1, 3000), 1);
    edit.m_nClientWidth = width;
    edit.m_nClientHeight = height;
  }
  // Replaces the text without laying out.
  void SetText(const std::wstring& s) {
    ReplaceText(edit, s);
  }
  // Gives the whole text one face.
  void SetFace(const KxChar* face) {
    StyleRecord st;
    st.Zero();
    st.flags = StyleFont;
    uint32_t index = data.m_fontNames.FindOrAdd(face);
    st.fontHigh = static_cast<uint8_t>(index >> 8);
    st.fontLow = static_cast<uint8_t>(index);
    edit.m_styleRuns.SetStyleRange(0, edit.m_nLength, &st, 0);
  }
  // Sets the area width that layout wraps at.
  void SetArea(int32_t area) {
    edit.m_nClientWidth = area + edit.m_nRightMargin + edit.m_nMaxCharWidth + edit.m_nLeftMargin + 1;
    ASSERT_EQ(edit.GetTextAreaWidth(), area);
  }
  std::vector<LineRecord> Layout(uint32_t start, uint32_t count, std::vector<UrlRange>* urls = nullptr,
                                 int estimate = 0) {
    std::vector<LineRecord> out;
    edit.LayoutLines(start, count, &out, 0, 0xFFFFFFFFu, estimate, urls, nullptr);
    return out;
  }
  std::vector<LineRecord> LayoutAll() { return Layout(0, edit.m_nLength); }

  // Reference measuring with a font made the way the control makes its default one.
  struct Ref {
    HDC dc;
    HFONT font;
    HGDIOBJ old;
    explicit Ref(const KxChar* face, int points = 9, int bold = 0) {
      dc = CreateCompatibleDC(nullptr);
      font = CreateFontW(-MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, bold ? FW_BOLD : 0, 0, 0, 0,
                         DEFAULT_CHARSET, OUT_CHARACTER_PRECIS, CLIP_CHARACTER_PRECIS, DEFAULT_QUALITY,
                         FIXED_PITCH | FF_DONTCARE, face);
      old = SelectObject(dc, font);
    }
    ~Ref() {
      SelectObject(dc, old);
      DeleteObject(font);
      DeleteDC(dc);
    }
    int32_t Width(const std::wstring& s) const {
      SIZE sz = {0, 0};
      GetTextExtentPoint32W(dc, s.data(), static_cast<int>(s.size()), &sz);
      return sz.cx;
    }
    TEXTMETRICW Metrics() const {
      TEXTMETRICW tm = {};
      GetTextMetricsW(dc, &tm);
      return tm;
    }
  };
  std::wstring Face() {
    KxChar face[32];
    data.m_fontNames.GetName(0, face);
    return face;
  }
  // The style at `p` (all zero outside every run) and the image id there (-1 for none).
  StyleRecord StyleAt(uint32_t p) {
    StyleRecord r;
    r.Zero();
    edit.m_styleRuns.GetStyleAt(p, &r, nullptr, nullptr);
    return r;
  }
  int32_t ImageAt(uint32_t p) {
    int32_t kind = 0, value = -1;
    edit.m_objectRuns.GetKindAndValueAt(p, &kind, &value, nullptr, nullptr);
    return kind == ObjectImage ? value : -1;
  }

  CTestParent parent;
  CKxGlobalDataManage data;
  CEditColor edit;
};
