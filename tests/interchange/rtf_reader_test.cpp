// The RTF reader: runs and tables of well-formed input, and a table of hostile inputs
// read from buffers that end at a guard page, so a read past the given length faults.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "RtfReader.h"
#include "images/GuardedBuffer.h"
#include "interchange/RtfTestUtil.h"

namespace {

// Parses `text` from a guarded buffer of exactly its size.
int32_t Parse(RtfReader& r, const std::string& text) {
  // The buffer is gone once this returns, while the tests go on to read runs and tables, so the
  // reader must keep its own copy of whatever it needs from the input.
  GuardedBuffer buf(text.data(), text.size());
  EXPECT_TRUE(buf.ok());
  return r.ParseRtf(reinterpret_cast<const char*>(buf.data()), buf.size());
}

// A copy of a run, so a test can hold it while the same reader parses something else.
struct RunView {
  std::string text;  // UTF-8 of the run's text; empty for an image run
  RtfCharFormat format;
  int32_t image;
};

// The reader gives no text pointer for an image run, hence the test for null.
std::vector<RunView> Runs(const RtfReader& r) {
  std::vector<RunView> v;
  for (uint32_t i = 0; i < r.GetRunCount(); ++i) {
    const RtfRun* run = r.GetRun(i);
    const KxChar* t = r.GetRunText(*run);
    v.push_back({t ? Utf8(std::u16string(reinterpret_cast<const char16_t*>(t), run->textLength)) : "",
                 run->format, run->imageIndex});
  }
  return v;
}

std::string Font(const RtfReader& r, int32_t number) {
  std::vector<KxChar> name;
  if (!r.FindFontName(number, name)) return "<none>";
  return Utf8(std::u16string(name.begin(), name.end()));
}

// The index is the number after \kximg, as the image table lists it.
std::string ImagePath(const RtfReader& r, int32_t index) {
  std::vector<KxChar> path;
  if (!r.FindImagePath(index, path)) return "<none>";
  return Utf8(std::u16string(path.begin(), path.end()));
}

// The empty entry before the first ";" of the colour table is colour 0 and reads as black, so red
// is colour 1. \par adds CR LF, which makes "Hi" four units, the count checked at the end. The
// last brace closes nothing and is ignored.
TEST(RtfReader, WorkedExample) {
  RtfReader r;
  ASSERT_EQ(Parse(r, "{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red255\\green0\\blue0;}\\f0\\fs20\\cf1 Hi\\par}"), 0);
  EXPECT_EQ(Font(r, 0), "Arial");
  ASSERT_EQ(r.GetColorCount(), 2u);
  // Starts nonzero, so that reading 0 below proves that GetColor wrote it.
  KxColor c = 1;
  EXPECT_EQ(r.GetColor(0, &c), 1);
  EXPECT_EQ(c, 0u);
  EXPECT_EQ(r.GetColor(1, &c), 1);
  EXPECT_EQ(c, KxRgb(255, 0, 0));
  auto runs = Runs(r);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "Hi\r\n");
  EXPECT_EQ(runs[0].format.fontNumber, 0);
  EXPECT_EQ(runs[0].format.halfPoints, 20);
  EXPECT_EQ(runs[0].format.colorIndex, 1);
  EXPECT_EQ(r.GetFlushedCount(), 4u);
}

// An inner group starts with cleared formatting instead of taking over that of the outer one: "x"
// is italic but not bold. The closing brace brings the outer format back, so " y" is bold again.
TEST(RtfReader, GroupsStartWithoutFormattingAndEveryWordEndsARun) {
  RtfReader r;
  // The text before an inner group keeps the format it was read in.
  ASSERT_EQ(Parse(r, "{\\b bold {\\i x} y}"), 0);
  auto runs = Runs(r);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "bold ");
  EXPECT_EQ(runs[0].format.bold, 1);
  EXPECT_EQ(runs[1].text, "x");
  EXPECT_EQ(runs[1].format.italic, 1);
  EXPECT_EQ(runs[1].format.bold, 0);
  EXPECT_EQ(runs[2].text, " y");
  EXPECT_EQ(runs[2].format.bold, 1);

  // Setting the value that already holds still ends the run, so "AB" and "CD" stay apart. The
  // count of 2 also shows that a new parse drops the runs of the one before.
  ASSERT_EQ(Parse(r, "\\fs20 AB\\fs20 CD"), 0);
  runs = Runs(r);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, "AB");
  EXPECT_EQ(runs[1].text, "CD");
  EXPECT_EQ(runs[1].format.halfPoints, 20);
}

// One input, its result, and the text and one format field of the runs it leaves.
struct TextCase {
  const char* name;
  std::string input;
  int32_t result;
  std::string text;  // the runs' texts joined
};

// Image runs add nothing, as their text is empty.
std::string Joined(const RtfReader& r) {
  std::string s;
  for (const auto& v : Runs(r)) s += v.text;
  return s;
}

TEST(RtfReader, TextEscapesAndDestinations) {
  const TextCase cases[] = {
      {"hex byte", "\\'41\\'62", 0, "Ab"},
      {"hex byte across CR LF", "\\'4\r\n1", 0, "A"},
      {"bad hex digit", "x\\'4g", RtfBadHex, "x"},
      {"unknown starred destination skipped", "{\\*\\foo text}b", 0, "b"},
      {"unknown word kept text", "{\\foo text}", 0, "text"},
      {"refused destination", "{\\info x}", RtfNoInputOrSkipDest, ""},
      {"refused destination after star", "{\\*\\info x}", RtfNoInputOrSkipDest, ""},
      {"refused destination inside a skipped group", "{\\*\\foo {\\stylesheet x}}y", 0, "y"},
      {"backslash NUL is LF", std::string("a\\\0b", 4), 0, std::string("a\nb")},
      {"backslash CR appends nothing", "a\\\rb", 0, "ab"},
      {"par and tab", "a\\par b\\tab c", 0, "a\r\nb\tc"},
      {"quotes", "\\ldblquote q\\rdblquote ", 0, "\xE2\x80\x9Cq\xE2\x80\x9D"},
      {"escaped specials", "\\{\\}\\\\", 0, "{}\\"},
      {"raw CR LF ignored", "a\r\nb", 0, "ab"},
      {"space after a word is its delimiter", "\\b  x", 0, " x"},
      {"unbalanced closing brace ignored", "}}a", 0, "a"},
      {"unclosed groups accepted", "{{{a", 0, "a"},
      {"ends after backslash", "ab\\", RtfTruncated, ""},
      {"ends after the minus of a word", "ab\\fs-", RtfTruncated, ""},
      {"unicode escape with fallback", "\\u233\\'e9x", 0, "\xC3\xA9x"},
      {"unicode escape with two fallback bytes", "\\uc2\\u12354\\'82\\'a0x", 0, "\xE3\x81\x82x"},
      {"negative unicode escape: a surrogate pair", "\\u-10179?\\u-8704?x", 0, "\xF0\x9F\x98\x80x"},
      {"uc0 skips nothing", "\\uc0\\u65 B", 0, "AB"},
      {"fallback skipping ends at a brace", "{\\uc3\\u65 x}yz", 0, "Ayz"},
      {"uc is kept per group", "{\\uc0 a}\\u66 ?c", 0, "aBc"},
      {"a fallback control word is skipped", "\\u67\\par d", 0, "Cd"},
      {"empty input", "", 0, ""},
      // Text in the font table, of any shape, is not text of the document.
      {"font entry without a ; before a formatting word", "{\\fonttbl{\\f0 Arial}\\b{\\f1 B}}x", 0, "x"},
      {"a formatting word inside a font entry", "{\\fonttbl{\\f0 Ar\\fs20 ial}}x", 0, "x"},
      {"a font table that is never closed", "{\\fonttbl{\\f0 Arial}x", 0, ""},
      {"a font table after the body", "a{\\fonttbl{\\f0 Arial}}b", 0, "ab"},
      {"a paragraph mark in the font table", "{\\fonttbl{\\f0 A\\par}}x", 0, "x"},
      {"a font table outside every group ends with its first group", "\\fonttbl{\\f0 Arial;}x", 0, "x"},
      // A table that does not open a group of its own holds the entry groups after it.
      {"a font table in the document's group", "{\\rtf1\\ansi\\fonttbl{\\f0 Arial;}{\\f1 B;}\\f1 Hello\\par}", 0,
       "Hello\r\n"},
      {"a font table outside every group with two entries", "\\fonttbl{\\f0 Arial;}{\\f1 B;}x", 0, "x"},
      {"text before a font table in the same group", "{a\\fonttbl{\\f0 A;}b}", 0, "ab"},
  };
  for (const auto& c : cases) {
    RtfReader r;
    EXPECT_EQ(Parse(r, c.input), c.result) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(Joined(r), c.text) << c.name;
    }
    EXPECT_EQ(r.m_lock.Owner(), 0u) << c.name;
  }
}

// The bytes of a file in tests/fixtures/rtf.
std::string Fixture(const char* name) {
#ifdef _WIN32
  const std::string path = std::string("Z:") + KX_RTF_FIXTURE_DIR + "/" + name;
#else
  const std::string path = std::string(KX_RTF_FIXTURE_DIR) + "/" + name;
#endif
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_TRUE(f) << path;
  if (!f) return bytes;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

// RTF as other programs write it: the text of the document, and the face of font 0.
TEST(RtfReader, FilesOtherProgramsWrite) {
  struct Case {
    const char* file;
    std::string text;
    std::string face;
  } cases[] = {
      // A font table without entry groups; entries without their ";": the face names are
      // not text of the document (and such entries name no face).
      {"fonttbl-flat.rtf", "Hello\r\n", "<none>"},
      {"fonttbl-entries-without-semicolon.rtf", "Hello\r\n", "<none>"},
      // The starred group of an entry is not part of the face name.
      {"fonttbl-panose.rtf", "Hello\r\n", "Times New Roman"},
      // Control words that stand for a character give it; \- gives nothing.
      {"text-line.rtf", "one\r\ntwo", "<none>"},
      {"text-table-row.rtf", "a\tb\t\r\nc", "<none>"},
      {"text-symbols.rtf",
       "\xE2\x80\xA2x\xE2\x80\x93y\xE2\x80\x94z \xE2\x80\x98" "a\xE2\x80\x99 \xE2\x80\x9C" "b\xE2\x80\x9D "
       "no\xC2\xA0" "break non\xE2\x80\x91" "break optional",
       "<none>"},
      // The code page that the document declares, with Latin-1 and Windows-1252 bytes as
      // hex escapes and as raw 8-bit text.
      {"ansicpg1252.rtf", "caf\xC3\xA9 \xE2\x82\xAC \xC3\xA9\xE2\x82\xAC", "<none>"},
  };
  for (const auto& c : cases) {
    RtfReader r;
    ASSERT_EQ(Parse(r, Fixture(c.file)), 0) << c.file;
    EXPECT_EQ(Joined(r), c.text) << c.file;
    EXPECT_EQ(Font(r, 0), c.face) << c.file;
  }
}

// A document in Windows-1251, whatever the system's code page: its face names, hex
// escapes and raw 8-bit text are Cyrillic.
TEST(RtfReader, TheDocumentsCodePage) {
  if (!KxHasCodePage(1251)) GTEST_SKIP() << "the system has no code page 1251";
  RtfReader r;
  ASSERT_EQ(Parse(r, Fixture("ansicpg1251.rtf")), 0);
  const std::string privet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
  EXPECT_EQ(Joined(r), privet + " " + privet);
  EXPECT_EQ(Font(r, 0), "\xD0\x90\xD1\x80\xD0\xB8\xD0\xB0\xD0\xBB");
}

TEST(RtfReader, ACodePageTheSystemLacksReadsAsTheAnsiOne) {
  const std::string bytes = "caf\\'e9 x";
  RtfReader ansi, declared;
  ASSERT_EQ(Parse(ansi, bytes), 0);
  for (const char* cp : {"\\ansicpg1 ", "\\ansicpg-5 ", "\\ansicpg1200 ", "\\ansicpg99999 ", "\\ansicpg4000000000 ",
                         "\\ansicpg "}) {
    ASSERT_EQ(Parse(declared, cp + bytes), 0) << cp;
    EXPECT_EQ(Joined(declared), Joined(ansi)) << cp;
  }
}

// A null pointer gives 1 even with a nonzero length, whereas empty input behind a valid pointer is
// a successful parse with 0.
TEST(RtfReader, NoInputIsOne) {
  RtfReader r;
  EXPECT_EQ(r.ParseRtf(nullptr, 5), 1);
  EXPECT_EQ(r.GetRunCount(), 0u);
}

// Each word ends the run before it, so the seven letters give seven runs, each showing the
// property set just before it. A missing parameter counts as 1 for \cf but as 0 for \fs, and a
// negative size is kept as it is.
TEST(RtfReader, PropertyValues) {
  RtfReader r;
  ASSERT_EQ(Parse(r, "\\cf a\\fs b\\fs-20 c\\ul d\\ulnone e\\strike f\\b0 g"), 0);
  auto runs = Runs(r);
  ASSERT_EQ(runs.size(), 7u);
  EXPECT_EQ(runs[0].format.colorIndex, 1);  // \cf without a parameter
  EXPECT_EQ(runs[1].format.halfPoints, 0);  // \fs without one
  EXPECT_EQ(runs[2].format.halfPoints, -20);
  EXPECT_EQ(runs[3].format.underline, 1);
  EXPECT_EQ(runs[4].format.underline, 0);
  EXPECT_EQ(runs[5].format.strike, 1);
  EXPECT_EQ(runs[6].format.bold, 0);
  // A byte field keeps the low 8 bits.
  ASSERT_EQ(Parse(r, "\\b256 x\\b65 y"), 0);
  runs = Runs(r);
  ASSERT_EQ(runs.size(), 2u);
  // 256 is 0x100, whose low byte is 0, so the text is not bold. 65 is kept as 65 and not reduced
  // to 1.
  EXPECT_EQ(runs[0].format.bold, 0);
  EXPECT_EQ(runs[1].format.bold, 65);
}

TEST(RtfReader, Tables) {
  RtfReader r;
  // The colour being defined is not cleared between entries.
  ASSERT_EQ(Parse(r, "{\\colortbl;\\red255;\\green7;}"), 0);
  ASSERT_EQ(r.GetColorCount(), 3u);
  KxColor c = 0;
  r.GetColor(2, &c);
  EXPECT_EQ(c, KxRgb(255, 7, 0));
  // A font table without entry groups yields no entry.
  ASSERT_EQ(Parse(r, "{\\fonttbl\\f0 Arial;}"), 0);
  EXPECT_EQ(r.GetFontCount(), 0u);
  // Unknown words inside an entry (as other writers put them) are ignored; the first
  // entry of a number wins.
  ASSERT_EQ(Parse(r, "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1 Times;}{\\f0 Other;}}x"), 0);
  EXPECT_EQ(Font(r, 0), "Arial");
  EXPECT_EQ(Font(r, 1), "Times");
  EXPECT_EQ(Font(r, 2), "<none>");
  // A starred group in an entry is not part of the face, whether its word is known
  // (\panose, which the image table's entries use without a group) or not.
  ASSERT_EQ(Parse(r, "{\\fonttbl{\\f0{\\*\\panose 0202}Times;}{\\f1\\fnil{\\*\\falt X}Y{\\*\\panose 1} Z;}}x"), 0);
  EXPECT_EQ(Font(r, 0), "Times");
  EXPECT_EQ(Font(r, 1), "Y Z");
  // A table in the document's group, not in one of its own: its entries, then the body.
  ASSERT_EQ(Parse(r, "{\\rtf1\\ansi\\fonttbl{\\f0 Arial;} {\\f1 Courier New;}\\f1 x}"), 0);
  EXPECT_EQ(Font(r, 0), "Arial");
  EXPECT_EQ(Font(r, 1), "Courier New");
  ASSERT_EQ(Runs(r).size(), 1u);
  EXPECT_EQ(Runs(r)[0].format.fontNumber, 1);
  // Escaped names: the backslash, braces and the separator are part of the name.
  ASSERT_EQ(Parse(r, "{\\fonttbl{\\f0 A\\\\B\\{C\\}\\'3bD;}}"), 0);
  EXPECT_EQ(Font(r, 0), "A\\B{C};D");
  ASSERT_EQ(Parse(r, "{\\*\\kximagetbl{\\kximg1 \\*\\panose C:/img/a.png;}{\\kximg2 \\*\\panose d\\'3b.png;}}"
                     "a\\kximg1 b\\kximg0 c"),
            0);
  EXPECT_EQ(ImagePath(r, 1), "C:/img/a.png");
  EXPECT_EQ(ImagePath(r, 2), "d;.png");
  EXPECT_EQ(ImagePath(r, 3), "<none>");
  auto runs = Runs(r);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "a");
  EXPECT_EQ(runs[1].image, 1);
  EXPECT_EQ(runs[2].text, "bc");
}

// The second parse runs on another thread, because a lock that its holder may take again would let
// the same thread through and hide that it was never released.
TEST(RtfReader, FailedParseLeavesTheLockFree) {
  RtfReader r;
  EXPECT_NE(Parse(r, "{\\info x}"), 0);
  // -1 stands for a parse that has not finished.
  std::atomic<int> result{-1};
  std::thread t([&] { result = Parse(r, "ok"); });
  // Waits at most 500 times 10 ms, about five seconds, so that a lock still held fails the test
  // instead of hanging the run.
  for (int i = 0; i < 500 && result == -1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (result == -1) {
    // Destroying a thread object that is neither joined nor detached ends the whole process, so it
    // is detached before the test gives up.
    t.detach();
    FAIL() << "the second parse did not finish";
  }
  t.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Joined(r), "ok");
}

// Hostile inputs: each must leave the reader with sound results and touch no byte past
// its end (the guard page) and no table entry outside its bounds.
TEST(RtfReader, HostileInputs) {
  const std::string longWord(100000, 'b');
  struct Case {
    const char* name;
    std::string input;
    int32_t result;
    std::string text;
  } cases[] = {
      {"a control word far longer than its buffer is consumed whole", "\\" + longWord + "1 x", 0, "x"},
      {"a long word that begins like a keyword is not that keyword", "\\b" + longWord + " x", 0, "x"},
      {"a long parameter is consumed whole", "\\fs" + std::string(5000, '9') + " x", 0, "x"},
      {"a long word at the very end", "x\\" + longWord, 0, "x"},
      {"a long parameter at the very end", "x\\fs" + std::string(5000, '7'), 0, "x"},
      {"depth at the limit", std::string(RtfReader::kMaxDepth, '{') + "a", 0, "a"},
      {"one level deeper", std::string(RtfReader::kMaxDepth + 1, '{') + "a", RtfTooDeep, ""},
      {"far deeper, without recursion", std::string(2000000, '{'), RtfTooDeep, ""},
      {"many groups in sequence", [] {
         std::string s;
         for (int i = 0; i < 100000; ++i) s += "{a}";
         return s;
       }(), 0, std::string(100000, 'a')},
      {"hex escape cut short", "a\\'4", 0, "a"},
      {"hex symbol at the end", "a\\'", 0, "a"},
      {"unicode escape at the end", "a\\u", 0, "a"},
      {"fallback hex cut short", "a\\u66\\'", 0, "aB"},
      {"negative indexes", "{\\colortbl;\\red1;}\\cf-1 a\\highlight-7 b\\f-1 c\\f99999 d", 0, "abcd"},
      // An entry that does not complete is no text of the document.
      {"font number -1 in the table", "{\\fonttbl{\\f-1 A;}}x", 0, "x"},
      {"image table entry with a negative index", "{\\*\\kximagetbl{\\kximg-3 p;}}\\kximg-3 x", 0, "p;x"},
      {"huge \\uc", "\\uc2147483647\\u65 abc", 0, "A"},
      {"NUL bytes in the text", std::string("ab\0cd", 5), 0, "ab"},
  };
  for (const auto& c : cases) {
    RtfReader r;
    EXPECT_EQ(Parse(r, c.input), c.result) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(Joined(r), c.text) << c.name;
    }
    EXPECT_LE(r.GetDepth(), RtfReader::kMaxDepth) << c.name;
    // Every run's format index that is out of range finds nothing.
    for (uint32_t i = 0; i < r.GetRunCount(); ++i) {
      const RtfRun* run = r.GetRun(i);
      KxColor color = 0;
      std::vector<KxChar> name;
      if (run->format.colorIndex < 0 || static_cast<uint32_t>(run->format.colorIndex) >= r.GetColorCount()) {
        EXPECT_EQ(r.GetColor(run->format.colorIndex, &color), 0) << c.name;
      }
      if (run->format.highlightIndex < 0 ||
          static_cast<uint32_t>(run->format.highlightIndex) >= r.GetColorCount()) {
        EXPECT_EQ(r.GetColor(run->format.highlightIndex, &color), 0) << c.name;
      }
      if (r.GetFontCount() == 0) {
        EXPECT_EQ(r.FindFontName(run->format.fontNumber, name), 0) << c.name;
      }
    }
  }
}

// A value beyond either end stops at that end instead of wrapping, however many digits follow.
// Leading zeros do not count towards the limit, so a long run of them before 12 still gives 12.
// The lowest value is written as -2147483647 - 1 because 2147483648 does not fit an int.
TEST(RtfReader, ParametersSaturateTo32Bits) {
  struct {
    std::string input;
    int32_t halfPoints;
  } cases[] = {
      {"\\fs2147483647 x", 2147483647},
      {"\\fs2147483648 x", 2147483647},
      {"\\fs99999999999999999999999999 x", 2147483647},
      {"\\fs-2147483648 x", -2147483647 - 1},
      {"\\fs-2147483649 x", -2147483647 - 1},
      {"\\fs-" + std::string(400, '9') + " x", -2147483647 - 1},
      {"\\fs0000000000000000000000000000000012 x", 12},
  };
  for (const auto& c : cases) {
    RtfReader r;
    ASSERT_EQ(Parse(r, c.input), 0) << c.input;
    ASSERT_EQ(r.GetRunCount(), 1u) << c.input;
    EXPECT_EQ(r.GetRun(0)->format.halfPoints, c.halfPoints) << c.input;
  }
  RtfReader r;
  // 4294967297 is 2^32 + 1. Cut to 32 bits it would be 1, a valid colour of this table; held at
  // the maximum it finds nothing. The last check shows that entry 1 does exist.
  ASSERT_EQ(Parse(r, "{\\colortbl;\\red1;}\\cf4294967297 x"), 0);
  KxColor color = 0;
  EXPECT_EQ(r.GetRun(0)->format.colorIndex, 2147483647);
  EXPECT_EQ(r.GetColor(r.GetRun(0)->format.colorIndex, &color), 0);
  EXPECT_EQ(r.GetColor(-1, &color), 0);
  EXPECT_EQ(r.GetColor(1, &color), 1);
}

TEST(RtfReader, ManyFontEntriesEachFoundByNumber) {
  // 50,000 font entries and as many runs that each name one (the time of such look-ups is
  // measured in bench_rtf).
  std::string s = "{\\fonttbl";
  const int n = 50000;
  for (int i = 0; i < n; ++i) s += "{\\f" + std::to_string(i) + " F" + std::to_string(i) + ";}";
  s += "}";
  // The runs name the fonts in reverse order, so run i belongs to font n - 1 - i, and a look-up
  // that went by position in the table would give the wrong name.
  for (int i = 0; i < n; ++i) s += "\\f" + std::to_string(n - 1 - i) + " x";
  RtfReader r;
  ASSERT_EQ(Parse(r, s), 0);
  ASSERT_EQ(r.GetFontCount(), static_cast<uint32_t>(n));
  ASSERT_EQ(r.GetRunCount(), static_cast<uint32_t>(n));
  std::vector<KxChar> name;
  for (uint32_t i = 0; i < r.GetRunCount(); ++i) {
    // The vector is reused for all look-ups, so the last name is cleared out first.
    name.clear();
    ASSERT_EQ(r.FindFontName(r.GetRun(i)->format.fontNumber, name), 1);
    ASSERT_EQ(Utf8(std::u16string(name.begin(), name.end())), "F" + std::to_string(n - 1 - i));
  }
}

}  // namespace
