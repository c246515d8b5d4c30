// The clipboard with other programs' controls: Wine's rich edit control ("RICHEDIT50W")
// both ways through WM_PASTE and WM_COPY, plain edit controls (Unicode and ANSI) that take
// only text, and the fallbacks a word processor's clipboard needs.
#include <richedit.h>

#include "ClipboardFixture.h"
#include "StyledBlock.h"

namespace {

// One character with its resolved look, so that two unlike controls can be compared field by
// field. The three int fields hold 0 or 1, because the two controls keep these attributes in flag
// words of their own.
struct Look {
  wchar_t unit;
  int bold, italic, underline;
  COLORREF color;  // text colour
  bool operator==(const Look& o) const {
    return unit == o.unit && bold == o.bold && italic == o.italic && underline == o.underline && color == o.color;
  }
};

// Lets the test framework print a failed comparison readably: a bold red A shows as "U+41 b1 i0 u0
// #ff". std::dec restores the stream afterwards.
std::ostream& operator<<(std::ostream& os, const Look& l) {
  return os << "U+" << std::hex << static_cast<unsigned>(l.unit) << " b" << l.bold << " i" << l.italic << " u"
            << l.underline << " #" << l.color << std::dec;
}

class ClipboardPeerTest : public ClipboardTest {
 protected:
  void SetUp() override {
    ClipboardTest::SetUp();
    // Loading this library registers the RICHEDIT50W class, so it has to come before
    // CreateWindowExW.
    module = ::LoadLibraryW(L"msftedit.dll");
    ASSERT_TRUE(module);
    rich = ::CreateWindowExW(0, L"RICHEDIT50W", L"", WS_CHILD | ES_MULTILINE, 0, 0, 400, 300, parent, nullptr,
                             ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(rich);
  }
  // TearDown also runs when an ASSERT stopped SetUp halfway, hence the null checks. The window
  // goes first because its window procedure lives in the library.
  void TearDown() override {
    if (rich) ::DestroyWindow(rich);
    if (module) ::FreeLibrary(module);
  }
  // Both requests name code page 1200 (UTF-16) and ask for no line-break conversion, so an index
  // into the returned string is also a position for EM_SETSEL. RichLooks depends on that.
  std::wstring RichText() {
    GETTEXTLENGTHEX len = {GTL_DEFAULT, 1200};
    const LRESULT n = ::SendMessageW(rich, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&len), 0);
    std::wstring s(static_cast<size_t>(n) + 1, L'\0');
    // The size is in bytes and counts the terminator: 30 characters give 62. The message returns
    // the count without the terminator, and the resize cuts the string to it.
    GETTEXTEX get = {static_cast<DWORD>((n + 1) * sizeof(wchar_t)), GT_DEFAULT, 1200, nullptr, nullptr};
    s.resize(static_cast<size_t>(
        ::SendMessageW(rich, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(&s[0]))));
    return s;
  }
  // Reads formats by selecting one character after another, which discards the caller's selection.
  // Text shorter than count gives a shorter vector, so callers compare sizes before indexing.
  std::vector<Look> RichLooks(size_t count) {
    std::vector<Look> v;
    const std::wstring t = RichText();
    for (size_t p = 0; p < count && p < t.size(); ++p) {
      ::SendMessageW(rich, EM_SETSEL, p, p + 1);
      CHARFORMAT2W cf = {};
      cf.cbSize = sizeof cf;
      ::SendMessageW(rich, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
      // An automatic colour has no usable crTextColor, so it is read as 0, black, which is also
      // the control's default text colour.
      v.push_back({t[p], (cf.dwEffects & CFE_BOLD) != 0, (cf.dwEffects & CFE_ITALIC) != 0,
                   (cf.dwEffects & CFE_UNDERLINE) != 0, (cf.dwEffects & CFE_AUTOCOLOR) ? 0 : cf.crTextColor});
    }
    return v;
  }
  std::vector<Look> ControlLooks(CEditColor& c) {
    std::vector<Look> v;
    const std::wstring t = c.m_nLength ? std::wstring(c.m_nLength, L'\0') : std::wstring();
    if (c.m_nLength) c.m_text.GetText(0, const_cast<wchar_t*>(t.data()), c.m_nLength);
    for (uint32_t p = 0; p < c.m_nLength; ++p) {
      StyleRecord r;
      c.GetDefaultBaseStyle(&r);
      c.m_styleRuns.GetStyleAt(p, &r, nullptr, nullptr);
      KxColor col = 0;
      v.push_back({t[p], (r.flags & StyleBold) != 0, (r.flags & StyleItalic) != 0, r.IsUnderlined(),
                   r.GetTextColor(&col) ? col : c.GetDefaultTextColor()});
    }
    return v;
  }

  HMODULE module = nullptr;
  HWND rich = nullptr;
};

TEST_F(ClipboardPeerTest, RichEditControlPastesWhatTheControlCopied) {
  CEditColor source;
  ASSERT_EQ(source.Create(parent, rc, &data, 0x201 | OptionCopyRtf, 16, -1, 3000), 1);
  const std::wstring text = L"Bold italic under red blue plain";
  source.m_text.Insert(0, text.data(), static_cast<uint32_t>(text.size()));
  source.m_nLength = static_cast<uint32_t>(text.size());
  // Colours are COLORREF values with red in the low byte: 0x0000FF is red and 0xFF0000 is blue.
  const StyleRecord styles[] = {MakeStyle(StyleBold), MakeStyle(StyleItalic), MakeStyle(StyleUnderline),
                                MakeStyle(StyleTextColor, 0, 0x0000FF), MakeStyle(StyleTextColor | StyleBold, 0, 0xFF0000)};
  const uint32_t starts[] = {0, 5, 12, 18, 22};
  const uint32_t lengths[] = {4, 6, 5, 3, 4};
  // The ranges cover words but not spaces: start 5 with length 6 is "italic". Spaces and the
  // closing "plain" stay unstyled, so a format that runs on too far is caught.
  for (int i = 0; i < 5; ++i) source.m_styleRuns.SetStyleRange(starts[i], lengths[i], &styles[i], 1);
  source.m_nSelStart = 0;
  source.m_nSelLength = source.m_nLength;
  ASSERT_EQ(source.Copy(), 1);
  const std::vector<UINT> formats = ClipboardFormats(parent);
  ASSERT_FALSE(formats.empty());
  EXPECT_EQ(formats[0], source.m_uRtfFormat);  // RTF first, the others after it
  ::SendMessageW(rich, WM_PASTE, 0, 0);
  // The comparison stops after the 32 units copied, so a paragraph mark that the rich edit control
  // may hold after them does not matter.
  EXPECT_EQ(RichText().substr(0, text.size()), text);
  const std::vector<Look> want = ControlLooks(source), got = RichLooks(text.size());
  ASSERT_EQ(got.size(), want.size());
  for (size_t p = 0; p < want.size(); ++p) EXPECT_EQ(got[p], want[p]) << "position " << p;
}

TEST_F(ClipboardPeerTest, ControlPastesWhatTheRichEditControlCopied) {
  const std::wstring text = L"Alpha beta gamma delta epsilon";
  SETTEXTEX set = {ST_DEFAULT, 1200};
  ::SendMessageW(rich, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&set), reinterpret_cast<LPARAM>(text.c_str()));
  struct Span {
    LONG start, end;
    DWORD effects;
    COLORREF color;
  } spans[] = {{0, 5, CFE_BOLD, 0}, {6, 10, CFE_ITALIC, 0x0000FF}, {11, 16, CFE_UNDERLINE, 0},
               {17, 22, CFE_BOLD | CFE_ITALIC, 0x00A000}};
  for (const Span& s : spans) {
    ::SendMessageW(rich, EM_SETSEL, s.start, s.end);
    CHARFORMAT2W cf = {};
    cf.cbSize = sizeof cf;
    // The mask names the attributes to write, so one missing from effects is turned off. Without
    // CFE_AUTOCOLOR, color 0 is an explicit black.
    cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR;
    cf.dwEffects = s.effects;
    cf.crTextColor = s.color;
    ::SendMessageW(rich, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
  }
  // The expected looks are read back from the rich edit control, not built from spans. This has to
  // happen before the selection for WM_COPY, because RichLooks leaves a single character selected.
  const std::vector<Look> want = RichLooks(text.size());
  ::SendMessageW(rich, EM_SETSEL, 0, static_cast<WPARAM>(text.size()));
  ::SendMessageW(rich, WM_COPY, 0, 0);
  ASSERT_TRUE(ReadClipboardFormat(parent, edit.m_uRtfFormat).present);
  edit.Paste();
  const std::vector<Look> got = ControlLooks(edit);
  ASSERT_EQ(got.size(), want.size());
  for (size_t p = 0; p < want.size(); ++p) EXPECT_EQ(got[p], want[p]) << "position " << p;
}

// Programs that take only text get it: a Unicode edit control and an ANSI one (the latter
// reads CF_TEXT in the ANSI code page, double-byte in the code-page run).
TEST_F(ClipboardPeerTest, PlainEditControlsGetTheTexts) {
  // Where the variable is set, the run must really use code page 932, a double-byte one. The null
  // buffer of size 0 just asks whether the variable exists.
  if (::GetEnvironmentVariableW(L"KX_EXPECT_DBCS", nullptr, 0)) ASSERT_EQ(::GetACP(), 932u);
  std::wstring text = L"plain \u00e9t\u00e9 \u6f22\u5b57 text";
  SetDoc(text);
  SetStyle(0, 5, MakeStyle(StyleBold));
  Select(0, static_cast<uint32_t>(text.size()));
  ASSERT_EQ(edit.Copy(), 1);
  HWND wideEdit = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 0, 0, 200, 30, parent, nullptr, nullptr, nullptr);
  HWND ansiEdit = ::CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 40, 200, 30, parent, nullptr, nullptr, nullptr);
  ASSERT_TRUE(wideEdit && ansiEdit);
  ::SendMessageW(wideEdit, WM_PASTE, 0, 0);
  ::SendMessageA(ansiEdit, WM_PASTE, 0, 0);
  wchar_t wbuf[64] = {0};
  ::GetWindowTextW(wideEdit, wbuf, 64);
  EXPECT_EQ(std::wstring(wbuf), text);
  char abuf[64] = {0};
  ::GetWindowTextA(ansiEdit, abuf, 64);
  // The expected bytes are computed because they depend on the code page: 932 has codes for the
  // two kanji, while 1252 has none and cannot carry them.
  std::vector<char> ansi;
  KxWideToAnsi(text.data(), text.size(), ansi);
  EXPECT_EQ(std::string(abuf), std::string(ansi.begin(), ansi.end()));
  // And the ANSI text comes back into the control as the code page has it.
  const ClipboardFormat cfText = ReadClipboardFormat(parent, CF_TEXT);
  // The ANSI bytes are put back alone, so the expected text is their conversion to wide characters
  // and not the original, which may have lost characters.
  PutClipboard(parent, {{CF_TEXT, cfText.bytes}});
  CEditColor back;
  ASSERT_EQ(back.Create(parent, rc, &data, 0x201, 16, -1, 3000), 1);
  back.Paste();
  std::vector<KxChar> want;
  KxAnsiToWide(ansi.data(), ansi.size(), want);
  std::wstring got(back.m_nLength, L'\0');
  back.m_text.GetText(0, &got[0], back.m_nLength);
  EXPECT_EQ(got, std::wstring(want.begin(), want.end()));
  ::DestroyWindow(wideEdit);
  ::DestroyWindow(ansiEdit);
}

// What a word processor places: RTF with a style sheet and an info group, which the reader
// refuses, and the plain text beside it, which is pasted instead of nothing.
TEST_F(ClipboardPeerTest, RefusedRtfLeavesThePlainTextBesideIt) {
  const std::string rtf =
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\stylesheet{\\s0 Normal;}}{\\info{\\author x}}"
      "\\f0 Hello \\b world\\b0\\par}";
  std::vector<uint8_t> bytes(rtf.begin(), rtf.end());
  bytes.push_back(0);
  PutClipboard(parent, {{edit.m_uRtfFormat, bytes}, {CF_UNICODETEXT, WideBytes(L"Hello world")}});
  edit.Paste();
  EXPECT_EQ(DocText(), L"Hello world");
}

// A block in the control's format that is not valid is treated as absent: RTF beside it is
// imported, with its formats.
TEST_F(ClipboardPeerTest, ForeignBlockGivesWayToTheRtfBesideIt) {
  std::vector<uint8_t> foreign = {'N', 'O', 'P', 'E', 1, 0, 0, 0, 36, 0, 0, 0, 1, 0, 0, 0};
  foreign.resize(16 + 36, 0);
  const std::string rtf = "{\\rtf1\\ansi plain \\b bold\\b0}";
  std::vector<uint8_t> bytes(rtf.begin(), rtf.end());
  bytes.push_back(0);
  PutClipboard(parent,
               {{edit.m_uRtfFormat, bytes}, {edit.m_uStyledFormat, foreign}, {CF_UNICODETEXT, WideBytes(L"plain bold")}});
  edit.Paste();
  EXPECT_EQ(DocText(), L"plain bold");
  StyleRecord r;
  // Position 7 is the "o" of "bold", which starts at 6. The plain text beside the RTF reads the
  // same, so the bold flag is what shows that the RTF was imported.
  ASSERT_EQ(edit.m_styleRuns.GetStyleAt(7, &r, nullptr, nullptr), 1);
  EXPECT_TRUE(r.flags & StyleBold);
}

}  // namespace
