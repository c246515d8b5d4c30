// A real peer: RTF that the control writes is loaded into the system's own rich edit
// control ("RICHEDIT50W" of msftedit.dll, EM_STREAMIN) with the same text and the same bold,
// italic, underline, size and colour at every position; RTF that the rich edit control
// writes of a styled document (EM_STREAMOUT) is imported with the same text and formats.
#include <gtest/gtest.h>

#include <richedit.h>

#include <random>
#include <string>
#include <vector>

#include "RtfFixture.h"

namespace {

// What both sides can show of one character.
struct PeerLook {
  wchar_t unit;
  int bold, italic, underline;
  uint32_t size;  // points
  COLORREF color;
  bool operator==(const PeerLook& o) const {
    return unit == o.unit && bold == o.bold && italic == o.italic && underline == o.underline && size == o.size &&
           color == o.color;
  }
};

std::string Describe(const PeerLook& l) {
  char buf[96];
  snprintf(buf, sizeof buf, "U+%04X b%d i%d u%d %upt #%06lX", static_cast<unsigned>(l.unit), l.bold, l.italic,
           l.underline, l.size, static_cast<unsigned long>(l.color));
  return buf;
}

struct StreamBuffer {
  std::string bytes;
  size_t read = 0;
};

DWORD CALLBACK StreamInCallback(DWORD_PTR cookie, LPBYTE buf, LONG cb, LONG* done) {
  auto* s = reinterpret_cast<StreamBuffer*>(cookie);
  size_t n = std::min(static_cast<size_t>(cb), s->bytes.size() - s->read);
  memcpy(buf, s->bytes.data() + s->read, n);
  s->read += n;
  *done = static_cast<LONG>(n);
  return 0;
}

DWORD CALLBACK StreamOutCallback(DWORD_PTR cookie, LPBYTE buf, LONG cb, LONG* done) {
  auto* s = reinterpret_cast<StreamBuffer*>(cookie);
  s->bytes.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(cb));
  *done = cb;
  return 0;
}

class RtfPeerTest : public RtfImportTest {
 protected:
  void SetUp() override {
    RtfImportTest::SetUp();
    module = LoadLibraryW(L"msftedit.dll");
    ASSERT_TRUE(module) << "msftedit.dll";
    rich = CreateWindowExW(0, L"RICHEDIT50W", L"", WS_CHILD | ES_MULTILINE, 0, 0, 400, 300, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(rich) << "RICHEDIT50W";
    SendMessageW(rich, EM_EXLIMITTEXT, 0, 1 << 24);
  }
  void TearDown() override {
    if (rich) DestroyWindow(rich);
    if (module) FreeLibrary(module);
  }

  // The peer's text as it stores it: one CR per paragraph end.
  std::wstring PeerText() {
    GETTEXTLENGTHEX len = {GTL_DEFAULT, 1200};
    LRESULT n = SendMessageW(rich, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&len), 0);
    std::wstring s(static_cast<size_t>(n) + 1, L'\0');
    GETTEXTEX get = {static_cast<DWORD>((n + 1) * sizeof(wchar_t)), GT_DEFAULT, 1200, nullptr, nullptr};
    LRESULT got = SendMessageW(rich, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(&s[0]));
    s.resize(static_cast<size_t>(got));
    return s;
  }
  std::vector<PeerLook> PeerLooks() {
    std::vector<PeerLook> v;
    std::wstring text = PeerText();
    for (size_t p = 0; p < text.size(); ++p) {
      SendMessageW(rich, EM_SETSEL, p, p + 1);
      CHARFORMAT2W cf = {};
      cf.cbSize = sizeof cf;
      SendMessageW(rich, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
      PeerLook l{text[p], (cf.dwEffects & CFE_BOLD) != 0, (cf.dwEffects & CFE_ITALIC) != 0,
                 (cf.dwEffects & CFE_UNDERLINE) != 0, static_cast<uint32_t>(cf.yHeight / 20),
                 (cf.dwEffects & CFE_AUTOCOLOR) ? 0 : cf.crTextColor};
      v.push_back(l);
    }
    return v;
  }
  // The control's text and formats, with each CR LF shown as the peer's one CR.
  std::vector<PeerLook> ControlLooks(CEditColor& c) {
    std::vector<PeerLook> v;
    std::wstring t(c.m_nLength, L'\0');
    if (c.m_nLength) c.m_text.GetText(0, &t[0], c.m_nLength);
    for (uint32_t p = 0; p < c.m_nLength; ++p) {
      if (t[p] == L'\n' && p > 0 && t[p - 1] == L'\r') continue;
      StyleRecord r;
      c.GetDefaultBaseStyle(&r);
      c.m_styleRuns.GetStyleAt(p, &r, nullptr, nullptr);
      KxColor col = 0;
      PeerLook l{t[p], (r.flags & StyleBold) != 0, (r.flags & StyleItalic) != 0, (r.flags & StyleUnderline) != 0,
                 c.ResolveSize(r), (r.flags & StyleTextColor) && r.GetTextColor(&col) ? col : c.GetDefaultTextColor()};
      v.push_back(l);
    }
    return v;
  }
  void Compare(const std::vector<PeerLook>& want, const std::vector<PeerLook>& got, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t p = 0; p < want.size(); ++p)
      ASSERT_TRUE(got[p] == want[p]) << what << " position " << p << ": " << Describe(want[p]) << " / "
                                     << Describe(got[p]);
  }

  HMODULE module = nullptr;
  HWND rich = nullptr;
};

// Random styled text without images (a peer has no use for the control's own images).
void FillStyled(CEditColor& c, std::mt19937& rng) {
  const wchar_t* pieces[] = {L"plain", L" ", L"\t", L"\r\n", L"{", L"}", L"\\", L";", L"x1", L"\u00e9\u00fc",
                             L"\u20ac", L"\u6f22\u5b57", L"\u3042"};
  const KxColor colors[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x123456};
  std::wstring text;
  struct Span {
    uint32_t start, length;
    StyleRecord style;
  };
  std::vector<Span> spans;
  for (int i = 0; i < 40; ++i) {
    Span s{static_cast<uint32_t>(text.size()), 0, {}};
    for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) text += pieces[rng() % (sizeof pieces / sizeof *pieces)];
    s.length = static_cast<uint32_t>(text.size()) - s.start;
    s.style.Zero();
    s.style.flags = static_cast<uint16_t>(rng() & (StyleTextColor | StyleSize | StyleBold | StyleItalic | StyleUnderline));
    if (s.style.flags & StyleSize) s.style.size = static_cast<uint8_t>(9 + rng() % 28);
    KxColor t = colors[rng() % 4];
    if (s.style.flags & StyleTextColor) s.style.textR = KxRed(t), s.style.textG = KxGreen(t), s.style.textB = KxBlue(t);
    spans.push_back(s);
  }
  c.m_text.Insert(0, text.data(), static_cast<uint32_t>(text.size()));
  c.m_nLength = static_cast<uint32_t>(text.size());
  for (const Span& s : spans)
    if (s.style.flags) c.m_styleRuns.SetStyleRange(s.start, s.length, &s.style, 0);
  c.m_styleRuns.Normalize();
}

TEST_F(RtfPeerTest, WhatTheControlWritesTheRichEditControlReads) {
  for (int raw = 0; raw < 2; ++raw) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
      std::mt19937 rng(seed);
      CEditColor source;
      RECT rc = {0, 0, 300, 200};
      ASSERT_EQ(source.Create(parent, rc, &data, 0x201, 16, -1, 3000), 1);
      FillStyled(source, rng);
      StreamBuffer in;
      if (raw) {
        std::vector<char> bytes;
        uint32_t n = source.WriteClipboardRtf(0, source.m_nLength, bytes, 1);
        in.bytes.assign(bytes.data(), n);
      } else {
        CString rtf;
        source.GetRtf(0, source.m_nLength, rtf);
        for (int i = 0; i < rtf.GetLength(); ++i) in.bytes += static_cast<char>(rtf[i]);
      }
      EDITSTREAM es = {reinterpret_cast<DWORD_PTR>(&in), 0, StreamInCallback};
      SendMessageW(rich, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es));
      ASSERT_EQ(es.dwError, 0u);
      std::vector<PeerLook> got = PeerLooks();
      // The peer keeps a paragraph end of its own after the last paragraph.
      if (!got.empty() && got.back().unit == L'\r') {
        std::vector<PeerLook> want = ControlLooks(source);
        if (want.empty() || want.back().unit != L'\r') got.pop_back();
      }
      Compare(ControlLooks(source), got, "seed " + std::to_string(seed) + " raw " + std::to_string(raw) + ": " + in.bytes.substr(0, 600));
    }
  }
}

TEST_F(RtfPeerTest, WhatTheRichEditControlWritesTheControlReads) {
  const KxColor colors[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0};
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    std::wstring text;
    const wchar_t* pieces[] = {L"plain", L" ", L"\t", L"{", L"}", L"\\", L";", L"x1", L"\u00e9\u00fc", L"\u20ac",
                               L"\u6f22\u5b57", L"\r"};
    text = L"x";  // no TAB first, for it has no text before it
    for (int i = 0; i < 60; ++i) text += pieces[rng() % (sizeof pieces / sizeof *pieces)];
    SETTEXTEX set = {ST_DEFAULT, 1200};
    SendMessageW(rich, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&set), reinterpret_cast<LPARAM>(text.c_str()));
    const LONG length = static_cast<LONG>(PeerText().size());
    for (LONG p = 0; p < length;) {
      LONG n = std::min<LONG>(length - p, 1 + static_cast<LONG>(rng() % 12));
      SendMessageW(rich, EM_SETSEL, p, p + n);
      CHARFORMAT2W cf = {};
      cf.cbSize = sizeof cf;
      cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_SIZE | CFM_COLOR;
      cf.dwEffects = (rng() % 2 ? CFE_BOLD : 0) | (rng() % 2 ? CFE_ITALIC : 0) | (rng() % 2 ? CFE_UNDERLINE : 0);
      cf.yHeight = static_cast<LONG>(20 * (9 + rng() % 28));
      cf.crTextColor = colors[rng() % 5];
      SendMessageW(rich, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
      p += n;
    }
    // Wine's writer writes a TAB in the format of the text before it (a TAB is a run of its
    // own there, written without format words), so each TAB is given that format here.
    const std::wstring stored = PeerText();
    for (LONG p = 1; p < length; ++p) {
      if (stored[static_cast<size_t>(p)] != L'\t') continue;
      CHARFORMAT2W cf = {};
      cf.cbSize = sizeof cf;
      SendMessageW(rich, EM_SETSEL, p - 1, p);
      SendMessageW(rich, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
      SendMessageW(rich, EM_SETSEL, p, p + 1);
      SendMessageW(rich, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    }
    std::vector<PeerLook> want = PeerLooks();
    StreamBuffer out;
    EDITSTREAM es = {reinterpret_cast<DWORD_PTR>(&out), 0, StreamOutCallback};
    SendMessageW(rich, EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&es));
    ASSERT_EQ(es.dwError, 0u);
    ASSERT_FALSE(out.bytes.empty());

    CEditColor target;
    RECT rc = {0, 0, 300, 200};
    ASSERT_EQ(target.Create(parent, rc, &data, 0x201, 16, -1, 3000), 1);
    {
      KxLockGuard g(target.m_lock);
      target.PasteRtf(out.bytes.data(), out.bytes.size());
    }
    ASSERT_GT(target.m_nLength, 0u) << out.bytes;
    std::vector<PeerLook> got = ControlLooks(target);
    // The peer writes its closing paragraph mark, which it does not count as text, as a
    // \par: a CR LF more in the control.
    if (got.size() == want.size() + 1 && got.back().unit == L'\r') got.pop_back();
    Compare(want, got, "seed " + std::to_string(seed) + ": " + out.bytes);
  }
}

}  // namespace
