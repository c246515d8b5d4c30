// Word scans over runs of one character class, with objects and line ends.
#include <gtest/gtest.h>

#include <string>

#include "CharClassTable.h"
#include "ObjectRuns.h"
#include "TextBuffer.h"
#include "WordScan.h"

namespace {

// Checks ScanWord against a table of small documents. For each row the test builds a text buffer
// and an object list, ties them together with the class table in a WordScanSource, and compares
// the one position that comes back. Rows share nothing but the class table, so their order does
// not matter.
struct ScanCase {
  const char* name;
  std::u16string text;
  int objectAt;  // -1: no object; else an image over that one unit
  // In UTF-16 units. The count caps the scan: in "abcdef", 2 units forward from 1 end at 3, and 2
  // backward from 4 end at 2.
  uint32_t position, count;
  int forward, multiLine;
  // Forward, normally one past the run's last unit; backward, its first unit.
  uint32_t expected;
};

TEST(WordScan, TableOfCases) {
  // In the rows below the pairs take units 1-2 and 3-4, and b is unit 5, so a start at 2 falls
  // inside the first pair.
  const std::u16string pair = u"\U0001F600";  // two units
  const ScanCase cases[] = {
      {"latin word forward", u"Hello, world", -1, 1, 100, 1, 1, 5},
      {"latin word backward", u"Hello, world", -1, 3, 3, 0, 1, 0},
      {"punctuation alone", u"Hello, world", -1, 5, 100, 1, 1, 6},
      {"blank run forward", u"a   b", -1, 1, 100, 1, 1, 4},
      {"blank run backward", u"a   b", -1, 3, 3, 0, 1, 1},
      {"count stops forward", u"abcdef", -1, 1, 2, 1, 1, 3},
      {"count stops backward", u"abcdef", -1, 4, 2, 0, 1, 2},
      {"accented letter is another class", u"ab\u00E9c", -1, 0, 100, 1, 1, 2},
      {"ideographs forward", u"\u4E2D\u6587\u5B57ab", -1, 0, 100, 1, 1, 3},
      {"ideographs backward", u"\u4E2D\u6587\u5B57ab", -1, 2, 2, 0, 1, 0},
      {"letters after ideographs", u"\u4E2D\u6587\u5B57ab", -1, 3, 100, 1, 1, 5},
      {"url scheme is a word", u"see http://x.org now", -1, 4, 100, 1, 1, 8},
      {"url slashes are Latin", u"see http://x.org now", -1, 9, 100, 1, 1, 11},
      {"surrogate pairs forward", u"a" + pair + pair + u"b", -1, 1, 100, 1, 1, 5},
      {"from a low surrogate", u"a" + pair + pair + u"b", -1, 2, 100, 1, 1, 5},
      {"surrogate pairs backward give the first unit", u"a" + pair + pair + u"b", -1, 4, 4, 0, 1, 1},
      {"letter after a pair", u"a" + pair + pair + u"b", -1, 5, 5, 0, 1, 5},
      {"on an image forward", u"ab cd", 2, 2, 100, 1, 1, 3},
      {"on an image backward", u"ab cd", 2, 2, 2, 0, 1, 2},
      {"up to an image", u"ab cd", 2, 0, 100, 1, 1, 2},
      {"image over a word unit stops forward", u"abxcd", 2, 0, 100, 1, 1, 2},
      {"image over a word unit stops backward", u"abxcd", 2, 4, 4, 0, 1, 3},
      {"line end is no word", u"ab\r\ncd", -1, 2, 100, 1, 1, 2},
      {"line end backward", u"ab\r\ncd", -1, 3, 3, 0, 1, 3},
      {"line ends run without multi-line", u"ab\r\ncd", -1, 2, 100, 1, 0, 4},
      {"text start backward", u"abc", -1, 0, 5, 0, 1, 0},
      {"text end forward", u"abc", -1, 3, 5, 1, 1, 3},
      {"past the end forward", u"abc", -1, 9, 5, 1, 1, 2},
      {"past the end backward", u"ab cd", -1, 5, 5, 0, 1, 3},
      {"empty text", u"", -1, 0, 5, 1, 1, 0},
  };
  CharClassTable classes;
  for (const ScanCase& c : cases) {
    uint32_t length = 0;
    TextBuffer text;
    ObjectRunList objects;
    // Takes the address of length, which is declared before the list and so outlives it.
    objects.Enable(&length);
    text.Insert(0, reinterpret_cast<const KxChar*>(c.text.data()), static_cast<uint32_t>(c.text.size()));
    length = static_cast<uint32_t>(c.text.size());
    // The text under the image is kept: in "abxcd" the x is still there, yet the scan from 0 stops
    // at 2.
    if (c.objectAt >= 0) objects.SetObjectRange(static_cast<uint32_t>(c.objectAt), 1, ObjectImage, 3, 1);
    WordScanSource src{&text, length, &objects, &classes, c.multiLine};
    // A failed row is reported by name and the remaining rows still run.
    EXPECT_EQ(ScanWord(src, c.position, c.count, c.forward), c.expected) << c.name;
  }
}

}  // namespace
