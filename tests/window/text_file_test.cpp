// Loading text files into the text buffer and into the control.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "EditColor.h"
#include "TempFiles.h"
#include "TextFile.h"
#include "WindowFixture.h"
#include "support/AllocationLimit.h"

namespace {

std::wstring BufferText(TextBuffer& text) {
  std::wstring s(text.GetLength(), L'\0');
  if (!s.empty()) text.GetText(0, &s[0], text.GetLength());
  return s;
}

// Loads `bytes` with a watchdog: a load that does not end within ten seconds fails the
// test instead of hanging it.
struct LoadJob {
  std::wstring path;
  UINT codePage;
  TextBuffer text;
  uint32_t result = 0;
};
DWORD WINAPI LoadJobProc(LPVOID p) {
  LoadJob* j = static_cast<LoadJob*>(p);
  j->result = LoadTextFileInCodePage(j->text, j->path.c_str(), j->codePage);
  return 0;
}
struct Loaded {
  uint32_t result;
  uint32_t length;
  std::wstring text;
};
Loaded LoadBytes(TempFolder& dir, const std::string& bytes, UINT codePage = CP_ACP) {
  LoadJob job;
  job.path = dir.Write(L"t.txt", bytes);
  job.codePage = codePage;
  HANDLE t = ::CreateThread(nullptr, 0, LoadJobProc, &job, 0, nullptr);
  if (::WaitForSingleObject(t, 10000) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "the load did not end";
    std::_Exit(3);
  }
  ::CloseHandle(t);
  return {job.result, job.text.GetLength(), BufferText(job.text)};
}

TEST(TextFileTest, FormatsAndEdges) {
  TempFolder dir;
  std::string ascii300, ascii128;
  for (int i = 0; i < 300; ++i) ascii300 += static_cast<char>('a' + i % 26);
  for (int i = 0; i < 128; ++i) ascii128 += static_cast<char>('A' + i % 26);
  struct Case {
    const char* what;
    std::string bytes;
    std::wstring expect;
  } cases[] = {
      {"UTF-16 with its mark", std::string("\xFF\xFE" "A\0B\0", 6), L"AB"},
      {"odd last byte", std::string("\xFF\xFE" "A\0B", 5), L"A"},
      {"the mark alone", "\xFF\xFE", L""},
      {"U+0000 kept in UTF-16", Utf16File(std::wstring(L"a\0b", 3)), std::wstring(L"a\0b", 3)},
      {"CR LF stays two units", Utf16File(L"x\r\ny"), L"x\r\ny"},
      {"300 bytes of ASCII", ascii300, std::wstring(ascii300.begin(), ascii300.end())},
      {"exactly one chunk", ascii128, std::wstring(ascii128.begin(), ascii128.end())},
      {"one byte", "A", L""},
      {"empty", "", L""},
      {"FE FF is no mark", "\xFE\xFF" "ab", Convert("\xFE\xFF" "ab", CP_ACP)},
      {"UTF-8 mark is no mark", "\xEF\xBB\xBF" "ab", Convert("\xEF\xBB\xBF" "ab", CP_ACP)},
      // A 0 byte is skipped and the read goes on: UTF-16 without a mark reads as its
      // ASCII letters.
      {"UTF-16 without its mark", Utf16File(L"Hello, world", false), L"Hello, world"},
      {"0 bytes between letters", std::string("a\0\0b\0c", 6), L"abc"},
      {"0 byte at a chunk's end", std::string(127, 'x') + std::string(1, '\0') + "yz", std::wstring(127, L'x') + L"yz"},
  };
  for (const Case& c : cases) {
    Loaded got = LoadBytes(dir, c.bytes);
    EXPECT_EQ(got.text, c.expect) << c.what;
    EXPECT_EQ(got.result, c.expect.size()) << c.what;
    EXPECT_EQ(got.length, got.result) << c.what;
  }
}

TEST(TextFileTest, MissingFileAndNullPathLeaveAnEmptyBuffer) {
  TempFolder dir;
  TextBuffer text;
  const KxChar seed[] = L"old";
  text.Insert(0, seed, 3);
  EXPECT_EQ(LoadTextFile(text, dir.Path(L"none.txt").c_str()), 0u);
  EXPECT_EQ(text.GetLength(), 0u);
  text.Insert(0, seed, 3);
  EXPECT_EQ(LoadTextFile(text, nullptr), 0u);
  EXPECT_EQ(text.GetLength(), 0u);
}

// Random bytes without 0 in double-byte code pages, lead bytes placed at the chunk
// boundaries and invalid pairs included: the load equals a conversion of the whole file
// in one piece, so no offset drifts and no character is cut.
TEST(TextFileTest, DoubleByteTextMatchesWholeConversion) {
  TempFolder dir;
  const UINT pages[] = {932, 936, 949};
  std::srand(7);
  for (UINT cp : pages) {
    ASSERT_TRUE(::IsValidCodePage(cp)) << cp;
    for (int round = 0; round < 40; ++round) {
      std::string bytes;
      int n = 100 + std::rand() % 700;
      while (static_cast<int>(bytes.size()) < n) {
        int kind = std::rand() % 4;
        if (kind == 0) {
          bytes += static_cast<char>(0x20 + std::rand() % 0x5F);
        } else {
          // A lead byte with a valid or invalid trail, or a bare byte from the high half.
          unsigned char b = static_cast<unsigned char>(0x80 + std::rand() % 0x7F);
          bytes += static_cast<char>(b);
          if (kind != 3) bytes += static_cast<char>(kind == 1 ? 0x40 + std::rand() % 0xBE : 0x01 + std::rand() % 0x3F);
        }
      }
      // Put lead bytes on the chunk boundaries 127 and 255.
      for (size_t at : {size_t(127), size_t(255)})
        if (at < bytes.size()) bytes[at] = static_cast<char>(0x88);
      Loaded got = LoadBytes(dir, bytes, cp);
      std::wstring expect = Convert(bytes, cp);
      ASSERT_EQ(got.text, expect) << "code page " << cp << ", round " << round;
      ASSERT_EQ(got.length, expect.size());
    }
  }
}

// A double-byte character cut by a chunk boundary arrives whole, also when the pair is
// not valid in the code page.
TEST(TextFileTest, CutLeadByteIsReadAgain) {
  TempFolder dir;
  std::string valid = std::string(127, 'a') + "\x88\x9F" + "b";   // 亜 in code page 932
  std::string invalid = std::string(127, 'a') + "\x81\x20" + std::string(200, 'c');
  for (const std::string& bytes : {valid, invalid}) {
    Loaded got = LoadBytes(dir, bytes, 932);
    EXPECT_EQ(got.text, Convert(bytes, 932));
  }
  EXPECT_EQ(LoadBytes(dir, valid, 932).text, std::wstring(127, L'a') + L"\x4E9C" L"b");
}

// Under the UTF-8 code page (Windows' "Unicode UTF-8 for worldwide language support" makes
// it the ANSI code page) a character of 1, 2, 3 or 4 bytes arrives whole wherever it
// starts: at the file's start, and at every offset on each side of the first two chunk
// boundaries (bytes 128 and 256 when what comes before is ASCII) and across them.
TEST(TextFileTest, Utf8CharacterAtEveryChunkOffset) {
  TempFolder dir;
  const struct {
    const char* what;
    std::string bytes;
    std::wstring units;
  } chars[] = {
      {"1 byte", "x", L"x"},
      {"2 bytes", "\xC3\xA9", L"\x00E9"},
      {"3 bytes", "\xE2\x82\xAC", L"\x20AC"},
      {"4 bytes", "\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
  };
  std::vector<size_t> offsets;
  for (size_t at = 0; at <= 2 * 128 + 8; ++at)
    if (at < 8 || (at >= 128 - 8 && at <= 128 + 8) || at >= 256 - 8) offsets.push_back(at);
  for (const auto& c : chars) {
    for (size_t at : offsets) {
      const std::string bytes = std::string(at, 'a') + c.bytes + "b";
      const Loaded got = LoadBytes(dir, bytes, CP_UTF8);
      ASSERT_EQ(got.text, std::wstring(at, L'a') + c.units + L"b") << c.what << " at byte " << at;
      ASSERT_EQ(got.length, at + c.units.size() + 1);
    }
  }
}

// Random UTF-8 of characters of every length, back to back: the load equals a conversion
// of the whole file in one piece, whichever characters the chunk boundaries meet.
TEST(TextFileTest, Utf8TextMatchesWholeConversion) {
  TempFolder dir;
  const char* chars[] = {"a", " ", "\xC3\xA9", "\xDF\xBF", "\xE2\x82\xAC", "\xED\x9F\xBF", "\xEF\xBF\xBD",
                         "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"};
  std::srand(11);
  for (int round = 0; round < 40; ++round) {
    std::string bytes;
    const size_t n = 100 + std::rand() % 500;
    while (bytes.size() < n) bytes += chars[std::rand() % (sizeof(chars) / sizeof(chars[0]))];
    const Loaded got = LoadBytes(dir, bytes, CP_UTF8);
    ASSERT_EQ(got.text, Convert(bytes, CP_UTF8)) << "round " << round;
  }
}

// A file of 4 GB or more is refused, not loaded with a wrapped size.
TEST(TextFileTest, FileOfFourGigabytesIsRefused) {
  TempFolder dir;
  std::wstring path = dir.Write(L"big.txt", "\xFF\xFE" "A\0");
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LARGE_INTEGER at;
  at.QuadPart = 0x100000000ll + 4;  // (size - 2) / 2 would wrap to 1 unit in 32 bits
  ASSERT_TRUE(::SetFilePointerEx(h, at, nullptr, FILE_BEGIN));
  ASSERT_TRUE(::SetEndOfFile(h));
  ::CloseHandle(h);
  SimpleFile f;
  ASSERT_EQ(f.Open(path.c_str(), 0), 1);
  EXPECT_EQ(f.GetLength(), 0x100000004ull);
  f.Close();
  TextBuffer text;
  EXPECT_EQ(LoadTextFile(text, path.c_str()), 0u);
  EXPECT_EQ(text.GetLength(), 0u);
}

TEST(SimpleFileTest, OpenFlagsReadAndLength) {
  TempFolder dir;
  std::wstring path = dir.Write(L"f.bin", "0123456789");
  SimpleFile f;
  ASSERT_EQ(f.Open(path.c_str(), 0), 1);
  EXPECT_EQ(f.m_owned, 1);
  char buf[4];
  EXPECT_EQ(f.Read(buf, 4), 4u);
  EXPECT_EQ(f.GetLength(), 10u);
  EXPECT_EQ(f.Read(buf, 4), 4u);  // the position was kept
  EXPECT_EQ(std::string(buf, 4), "4567");
  EXPECT_EQ(f.Read(buf, 0), 0u);
  // Read access shared for reading: a second reader may open it, a writer may not.
  SimpleFile g;
  EXPECT_EQ(g.Open(path.c_str(), 0), 1);
  HANDLE w = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(w, INVALID_HANDLE_VALUE);
  if (w != INVALID_HANDLE_VALUE) ::CloseHandle(w);
  f.Close();
  EXPECT_EQ(f.m_handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(f.m_owned, 0);
  EXPECT_EQ(f.Open(dir.Path(L"absent").c_str(), 0), 0);
  // 0x1000 creates.
  std::wstring made = dir.Path(L"made.bin");
  dir.Track(made);
  SimpleFile c;
  EXPECT_EQ(c.Open(made.c_str(), 0x1000 | 0x1), 1);
  c.Close();
  EXPECT_NE(::GetFileAttributesW(made.c_str()), INVALID_FILE_ATTRIBUTES);
}

class OpenTextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.CreateParent());
    RECT rc = {0, 0, 300, 200};
    ASSERT_EQ(edit.Create(parent, rc, &data, 0x201, 128, -1, 3000), 1);
  }
  CTestParent parent;
  CKxGlobalDataManage data;
  CEditColor edit;
  TempFolder dir;
};

// A selection, anchor and dragged item left from a longer text collapse to the caret.
TEST_F(OpenTextFileTest, ReplacesTheDocumentAndCollapsesTheSelection) {
  std::wstring big(500, L'q');
  edit.OpenTextFile(dir.Write(L"big.txt", Utf16File(big)).c_str(), -1, 0);
  ASSERT_EQ(edit.m_nLength, 500u);
  StyleRecord bold;
  bold.Zero();
  bold.flags = StyleBold;
  edit.m_styleRuns.SetStyleRange(10, 100, &bold, 0);
  edit.m_nSelStart = 400;
  edit.m_nSelLength = 90;
  edit.m_nAnchor = 490;
  edit.m_nItemStart = 300;
  edit.m_nItemEnd = 480;
  edit.m_nCaret = 490;

  struct Case {
    uint32_t caret;
    uint32_t expect;
  } cases[] = {{0, 0}, {3, 3}, {999, 5}};
  for (const Case& c : cases) {
    edit.OpenTextFile(dir.Write(L"small.txt", "small").c_str(), -1, c.caret);
    EXPECT_EQ(edit.m_nLength, 5u);
    EXPECT_EQ(edit.m_text.GetLength(), 5u);
    EXPECT_EQ(edit.m_nCaret, c.expect);
    EXPECT_EQ(edit.m_nSelStart, c.expect);
    EXPECT_EQ(edit.m_nSelLength, 0u);
    EXPECT_EQ(edit.m_nAnchor, c.expect);
    EXPECT_EQ(edit.m_nItemStart, c.expect);
    EXPECT_EQ(edit.m_nItemEnd, c.expect);
    EXPECT_EQ(edit.m_styleRuns.GetRunCount(), 0u);
    EXPECT_EQ(edit.m_nFirstRow, 0u);
  }
  EXPECT_EQ(data.m_styleTable.GetLiveCount(), 0u);  // the runs' references went back
}

// A file too large for the process is refused before the document is touched: the text,
// the selection and the undo history stay, the lock is free. Without memory for the text
// (an allocation limit stands in for a full address space) and with a size of 4 GB.
TEST_F(OpenTextFileTest, TooLargeFileLeavesTheDocument) {
  ASSERT_EQ(edit.OpenTextFile(dir.Write(L"keep.txt", "keep this text").c_str(), -1, 0), TextFileOpened);
  ASSERT_EQ(edit.InsertTextAt(0, L">", false, false), 1);
  edit.SetSelection(2, 4, 0);
  const std::string ansi(600 * 1024, 'a');
  const std::string utf16 = Utf16File(std::wstring(300 * 1024, L'u'));
  struct Case {
    const char* what;
    std::wstring path;
    size_t total;  // bytes that may be allocated while it loads
  } cases[] = {
      {"ANSI text without memory", dir.Write(L"ansi.txt", ansi), 256 * 1024},
      {"UTF-16 text without memory", dir.Write(L"utf16.txt", utf16), 256 * 1024},
      {"4 GB", dir.WriteSparse(L"huge.txt", "\xFF\xFE" "A\0", 0x100000004ll), SIZE_MAX},
  };
  for (const Case& c : cases) {
    int result = 0;
    {
      kxtest::ScopedAllocationLimit limit(SIZE_MAX, c.total);
      result = edit.OpenTextFile(c.path.c_str(), -1, 0);
    }
    EXPECT_EQ(result, TextFileTooLarge) << c.what;
    std::wstring text(edit.m_nLength, L'\0');
    edit.m_text.GetText(0, &text[0], edit.m_nLength);
    EXPECT_EQ(text, L">keep this text") << c.what;
    EXPECT_EQ(edit.m_text.GetLength(), 15u) << c.what;
    EXPECT_EQ(edit.m_nSelStart, 2u) << c.what;
    EXPECT_EQ(edit.m_nSelLength, 4u) << c.what;
    EXPECT_EQ(edit.m_undo.GetStepCount(), 1u) << c.what;
    EXPECT_EQ(edit.m_lock.Count(), 0) << c.what;
  }
  edit.Undo();
  std::wstring text(edit.m_nLength, L'\0');
  edit.m_text.GetText(0, &text[0], edit.m_nLength);
  EXPECT_EQ(text, L"keep this text");
  // With memory the same files load.
  EXPECT_EQ(edit.OpenTextFile(cases[0].path.c_str(), -1, 0), TextFileOpened);
  EXPECT_EQ(edit.m_nLength, ansi.size());
  EXPECT_EQ(edit.OpenTextFile(cases[1].path.c_str(), -1, 0), TextFileOpened);
  EXPECT_EQ(edit.m_nLength, 300u * 1024);
}

TEST_F(OpenTextFileTest, RefusesWithoutPathOrWindow) {
  edit.OpenTextFile(dir.Write(L"a.txt", "abc").c_str(), -1, 0);
  ASSERT_EQ(edit.m_nLength, 3u);
  EXPECT_EQ(edit.OpenTextFile(nullptr, -1, 0), TextFileNotOpened);
  EXPECT_EQ(edit.m_nLength, 3u);
  CEditColor never;
  EXPECT_EQ(never.OpenTextFile(dir.Write(L"b.txt", "abcdef").c_str(), -1, 0), TextFileNotOpened);
  EXPECT_EQ(never.m_nLength, 0u);
  EXPECT_EQ(never.m_text.GetLength(), 0u);
}

TEST_F(OpenTextFileTest, ClearDocumentEmptiesEverything) {
  edit.OpenTextFile(dir.Write(L"a.txt", "abcdefgh").c_str(), -1, 6);
  edit.m_nSelStart = 2;
  edit.m_nSelLength = 4;
  edit.m_nAnchor = 2;
  edit.ClearDocument();
  EXPECT_EQ(edit.m_nLength, 0u);
  EXPECT_EQ(edit.m_text.GetLength(), 0u);
  EXPECT_EQ(edit.m_nCaret, 0u);
  EXPECT_EQ(edit.m_nSelStart, 0u);
  EXPECT_EQ(edit.m_nSelLength, 0u);
  EXPECT_EQ(edit.m_nAnchor, 0u);
  EXPECT_EQ(edit.m_lines.LineCount(), 0u);
}

}  // namespace
