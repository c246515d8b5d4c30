// The RTF writer on a bare model document: the dialect as written, the escapes of both
// text modes, and random documents read back by the reader with the same text, style at
// every position and images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "interchange/RtfTestUtil.h"

namespace {

std::string Header() { return "{\\rtf1\\ansi\\ansicpg" + std::to_string(KxAnsiCodePage()) + "\\deff0\\deflang1033\\deflangfe2052\r\n"; }

// The body: what follows the tables.
std::string Body(const std::string& rtf) {
  size_t p = Header().size();
  // Skip the table groups that follow the header.
  while (p < rtf.size() && rtf[p] == '{') {
    int depth = 0;
    for (; p < rtf.size(); ++p) {
      if (rtf[p] == '\\') {
        ++p;
        continue;
      }
      if (rtf[p] == '{') ++depth;
      if (rtf[p] == '}' && --depth == 0) {
        ++p;
        break;
      }
    }
  }
  // The starting state that every body begins with.
  const std::string start = "\\plain\\fs18 ";
  EXPECT_EQ(rtf.compare(p, start.size(), start), 0) << rtf;
  p += start.size();
  return rtf.substr(p, rtf.size() - p - 1);
}

TEST(RtfWriter, EmptyRange) {
  ModelDocument doc;
  doc.Append("abc");
  uint32_t n = 0;
  std::vector<char> out;
  n = WriteRtfDocument(doc, 1, 0, out, 0);
  const std::string expect = Header() + "{\\fonttbl{\\f0 MS Shell Dlg;}}\\plain\\fs18 }";
  EXPECT_EQ(std::string(out.data(), n), expect);
  EXPECT_EQ(n, expect.size());
  ASSERT_GT(out.size(), n);
  EXPECT_EQ(out[n], 0);
  // A start past the text is an empty range too.
  EXPECT_EQ(doc.Rtf(7, 3, 0), expect);
}

TEST(RtfWriter, FormattingWords) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, StyleRecord>> pieces;
    std::string body;
  } cases[] = {
      {"default style writes no word", {{"plain", Style(0)}}, "plain"},
      {"bold then plain", {{"B", Style(StyleBold)}, {"p", Style(0)}}, "\\b B\\b0 p"},
      {"every attribute on and off",
       {{"x", Style(StyleBold | StyleItalic | StyleUnderline | StyleStrikeOut | StyleSize, 20)}, {"y", Style(0)}},
       "\\fs40\\b\\i\\strike\\ul x\\fs18\\b0\\i0\\strike0\\ulnone y"},
      {"colours number from 1", {{"r", Style(StyleTextColor | StyleBackColor, 0, 0x0000FF, 0x00FF00)}, {"n", Style(0)}},
       "\\cf1\\highlight2 r\\cf0\\highlight0 n"},
      {"the link bit does not underline", {{"l", Style(StyleLink)}}, "l"},
      {"text escapes", {{"a\\b{c}d", Style(0)}}, "a\\\\b\\{c\\}d"},
      {"line breaks", {{"1\r\n2\r3\n4\n\r5", Style(0)}}, "1\\par\r\n2\\'0d3\\'0a4\\'0a\\'0d5"},
      {"tab", {{"a\tb", Style(0)}}, "a\tb"},
  };
  for (const auto& c : cases) {
    ModelDocument doc;
    for (const auto& p : c.pieces) doc.Append(p.first, p.second.flags ? &p.second : nullptr);
    EXPECT_EQ(Body(doc.Rtf(0)), c.body) << c.name;
  }
}

TEST(RtfWriter, Tables) {
  ModelDocument doc;
  uint32_t a = doc.AddFace("Arial"), b = doc.AddFace("Odd {Face};\\x");
  StyleRecord fa = Style(StyleFont, 0, 0, 0, a), fb = Style(StyleFont, 0, 0, 0, b);
  doc.Append("x", &fb);
  doc.Append("y", &fa);
  doc.paths[3] = U16("c:\\img\\a;b{}.png");
  doc.paths[9] = U16("res:\\\\pic\\png");
  doc.AppendImage(9);
  doc.AppendImage(3);
  doc.AppendImage(3);
  const std::string rtf = doc.Rtf(0);
  EXPECT_NE(rtf.find("{\\fonttbl{\\f0 MS Shell Dlg;}{\\f1 Arial;}{\\f2 Odd \\{Face\\}\\'3b\\\\x;}}"), std::string::npos)
      << rtf;
  EXPECT_EQ(rtf.find("colortbl"), std::string::npos);
  EXPECT_NE(rtf.find("{\\*\\kximagetbl {\\kximg1 \\*\\panose c:/img/a\\'3bb\\{\\}.png;}"
                     "{\\kximg2 \\*\\panose res://pic/png;}}"),
            std::string::npos)
      << rtf;
  EXPECT_EQ(Body(rtf), "\\f2 x\\f1 y\\kximg2 \\kximg1 \\kximg1 ");
}

// Colours, faces and images met in no order and again later, not next to each other:
// each table lists every value once, ascending, and every number in the body names its
// own value.
TEST(RtfWriter, TablesOfValuesMetInAnyOrder) {
  ModelDocument doc;
  const uint32_t n = 3000;
  std::vector<uint32_t> faces;
  for (uint32_t i = 0; i < 40; ++i) faces.push_back(doc.AddFace("F" + std::to_string(i)));
  for (uint32_t round = 0; round < 2; ++round) {
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t v = (i * 2654435761u) % 100003u;
      const StyleRecord st = Style(StyleTextColor | StyleBackColor | StyleFont, 0, v + 1, 0xFFFFFF - v,
                                   faces[(i * 7 + round) % faces.size()]);
      doc.Append("a", &st);
      doc.paths[static_cast<int32_t>(v)] = U16("c:\\i\\" + std::to_string(v) + ".png");
      if (i % 3 != (round ? 0u : 2u)) doc.AppendImage(static_cast<int32_t>(v));
    }
  }
  const std::string rtf = doc.Rtf(0);
  RtfReader r;
  ASSERT_EQ(r.ParseRtf(rtf.data(), rtf.size()), 0);
  // Colour entry 0 is the empty one; then 2n colours ascending, each once.
  ASSERT_EQ(r.GetColorCount(), 2 * n + 1);
  KxColor last = 0, c = 0;
  for (uint32_t i = 1; i < r.GetColorCount(); ++i) {
    ASSERT_EQ(r.GetColor(static_cast<int32_t>(i), &c), 1);
    if (i > 1) {
      ASSERT_GT(c, last) << i;
    }
    last = c;
  }
  EXPECT_EQ(r.GetFontCount(), faces.size() + 1);
  ASSERT_EQ(r.GetImageCount(), n);
  long lastId = -1;
  for (int32_t k = 1; k <= static_cast<int32_t>(n); ++k) {
    std::vector<KxChar> path;
    ASSERT_EQ(r.FindImagePath(k, path), 1) << k;
    const long id = std::stol(Utf8(std::u16string(path.begin() + 5, path.end() - 4)));
    ASSERT_GT(id, lastId) << k;
    lastId = id;
  }
  const std::vector<Look> want = LooksOfDocument(doc), got = LooksOfReader(r, doc);
  ASSERT_EQ(got.size(), want.size());
  for (size_t p = 0; p < want.size(); ++p) ASSERT_TRUE(got[p] == want[p]) << "position " << p;
}

// Texts of the runs that a reader makes of `rtf`, images as "[n]" with their path.
std::string ReadBack(const std::string& rtf) {
  RtfReader r;
  EXPECT_EQ(r.ParseRtf(rtf.data(), rtf.size()), 0) << rtf;
  std::string s;
  for (uint32_t i = 0; i < r.GetRunCount(); ++i) {
    const RtfRun* run = r.GetRun(i);
    if (run->imageIndex) {
      std::vector<KxChar> path;
      r.FindImagePath(run->imageIndex, path);
      s += "[" + Utf8(std::u16string(path.begin(), path.end())) + "]";
      continue;
    }
    const KxChar* t = r.GetRunText(*run);
    s += Utf8(std::u16string(t, t + run->textLength));
  }
  return s;
}

TEST(RtfWriter, ImagesWithoutAPathAndFacesWithoutANameComeBackAsTheirText) {
  // An entry without a name or path is none to a reader, and its ";" would come back as
  // text at the start of the body: such images and faces get no entry.
  struct Case {
    const char* name;
    int32_t image;         // an image between "a" and "b", or -1
    const char* path;      // its path, or null for an id the image table does not hold
    const char* face;      // the face of "b", or null
    std::string readBack;  // what the reader makes of the RTF
  } cases[] = {
      {"an image id without an entry", 42, nullptr, nullptr, "a b"},
      {"an image with an empty path", 5, "", nullptr, "a b"},
      {"an image with a path", 5, "c:\\p.png", nullptr, "a[c:/p.png]b"},
      {"a face without a name", -1, nullptr, "", "ab"},
      {"a face with a name", -1, nullptr, "Arial", "ab"},
  };
  for (const auto& c : cases) {
    for (int raw = 0; raw < 2; ++raw) {
      ModelDocument doc;
      // A listed image before: the numbers of the images that are written stay right.
      doc.paths[1] = U16("c:\\first.png");
      doc.AppendImage(1);
      doc.Append("a");
      if (c.image >= 0) {
        if (c.path) doc.paths[c.image] = U16(c.path);
        doc.AppendImage(c.image);
      }
      StyleRecord face = Style(StyleFont, 0, 0, 0, c.face ? doc.AddFace(c.face) : 0);
      doc.Append("b", c.face ? &face : nullptr);
      const std::string rtf = doc.Rtf(raw);
      EXPECT_EQ(ReadBack(rtf), "[c:/first.png]" + c.readBack) << c.name << " raw " << raw << "\n" << rtf;
      RtfReader r;
      ASSERT_EQ(r.ParseRtf(rtf.data(), rtf.size()), 0) << c.name;
      std::vector<KxChar> name;
      if (c.face) {
        EXPECT_EQ(r.FindFontName(1, name), c.face[0] ? 1 : 0) << c.name;
        EXPECT_EQ(Utf8(std::u16string(name.begin(), name.end())), c.face) << c.name;
      }
    }
  }
}

TEST(RtfWriter, DefaultColoursAreListedWhenNotBlackOnWhite) {
  ModelDocument doc;
  doc.def.textR = 0x12;
  doc.def.backB = 0x40;
  StyleRecord red = Style(StyleTextColor, 0, 0x0000FF);
  doc.Append("a");
  doc.Append("b", &red);
  const std::string rtf = doc.Rtf(0);
  EXPECT_NE(rtf.find("{\\colortbl ;\\red18\\green0\\blue0;\\red255\\green255\\blue64;\\red255\\green0\\blue0;}"),
            std::string::npos)
      << rtf;
  EXPECT_EQ(Body(rtf), "\\cf1\\highlight2 a\\cf3 b");
}

TEST(RtfWriter, ChunksSplitAtImagesAndStyleChanges) {
  // A bold run that ends where an image stands: after the image the position has passed
  // the style segment's end, and the plain text after it gets its own words.
  ModelDocument doc;
  StyleRecord bold = Style(StyleBold), italic = Style(StyleItalic);
  doc.paths[0] = U16("c:\\a.png");
  doc.Append("ab", &bold);
  doc.AppendImage(0);
  doc.Append("cd");
  doc.AppendImage(0, &italic);
  doc.Append("ef", &italic);
  EXPECT_EQ(Body(doc.Rtf(0)), "\\b ab\\kximg1 \\b0 cd\\kximg1 \\i ef");
  // A range that starts inside a run and ends inside the next.
  EXPECT_EQ(Body(doc.Rtf(1, 3, 0)), "\\b b\\kximg1 \\b0 c");
}

TEST(RtfWriter, TextModes) {
  struct Case {
    const char* name;
    std::u16string text;
    std::string escaped, raw;
  } cases[] = {
      {"Latin-1", u"\u00e9", "\\u233\\'e9", "\xE9"},
      {"Windows-1252 only", u"\u20ac", "\\u8364\\'80", "\x80"},
      {"not in the code page", u"\u3042", "\\u12354?", "\\u12354?"},
      {"surrogate pair then ASCII", u"\U0001F600x", "\\u-10179?\\u-8704?x", "\\u-10179?\\u-8704?x"},
      // The fallback of a combining mark is the code page's best fit, if any.
      {"combining mark then ASCII", u"e\u0301x", "e\\u769*x", "e\\u769*x"},
      {"superscript one", u"\u00b9", "\\u185\\'b9", "\xB9"},
  };
  // "*" in an expectation stands for one fallback: "?" or one hex escape.
  auto matches = [](const std::string& got, const std::string& want) {
    size_t star = want.find('*');
    if (star == std::string::npos) return got == want;
    std::string head = want.substr(0, star), tail = want.substr(star + 1);
    if (got.compare(0, head.size(), head) != 0 || got.size() < head.size() + tail.size()) return false;
    std::string mid = got.substr(head.size(), got.size() - head.size() - tail.size());
    return got.compare(got.size() - tail.size(), tail.size(), tail) == 0 &&
           (mid == "?" || (mid.size() == 4 && mid[0] == '\\' && mid[1] == '\''));
  };
  for (const auto& c : cases) {
    ModelDocument doc;
    doc.AppendUnits(c.text);
    EXPECT_PRED2(matches, Body(doc.Rtf(0)), c.escaped) << c.name;
    EXPECT_PRED2(matches, Body(doc.Rtf(1)), c.raw) << c.name;
    // The escaped mode writes nothing but ASCII.
    for (char ch : doc.Rtf(0)) EXPECT_LT(static_cast<uint8_t>(ch), 0x80) << c.name;
  }
}

TEST(RtfWriter, LongTextIsReadPieceByPieceWithoutSplittingALineBreak) {
  ModelDocument doc;
  // Unit 4095, the last of the first piece, is a CR.
  std::string s = "xy";
  for (int i = 0; i < 3000; ++i) s += "a\r\n";
  doc.Append(s);
  std::string expect = "xy";
  for (int i = 0; i < 3000; ++i) expect += "a\\par\r\n";
  EXPECT_EQ(Body(doc.Rtf(0)), expect);
}

// A random document: every attribute, sizes 9 to 36, colours, several faces, CJK, a
// surrogate pair, TAB, CR LF, lone CR and LF, braces and backslashes, images.
void FillRandom(ModelDocument& doc, std::mt19937& rng) {
  const char* faces[] = {"Arial", "Courier New", "MS Gothic", "Odd {Face};\\", "Face \xC3\xA9t\xC3\xA9"};
  std::vector<uint32_t> faceIndex;
  for (const char* f : faces) faceIndex.push_back(doc.AddFace(f));
  doc.paths[2] = U16("c:\\images\\one.png");
  doc.paths[5] = U16("res:\\\\logo\\png");
  doc.paths[7] = U16("d:\\a dir\\{b};c.gif");
  const char* pieces[] = {"plain", " ", "\t", "\r\n", "\r", "\n", "{", "}", "\\", ";", "\\par", "x1",
                          "\xC3\xA9\xC3\xBC", "\xE2\x82\xAC", "\xE6\xBC\xA2\xE5\xAD\x97", "\xE3\x81\x82",
                          "\xF0\x9F\x98\x80", "e\xCC\x81", "\xC2\xB9", "\xE8\xA1\xA8\xE3\x82\xBD", "\xEF\xBD\xB1"};
  const KxColor colors[] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0xFFFFFF};
  const int n = 40 + static_cast<int>(rng() % 60);
  for (int i = 0; i < n; ++i) {
    if (rng() % 9 == 0) {
      const int32_t ids[] = {2, 5, 7};
      doc.AppendImage(ids[rng() % 3]);
      continue;
    }
    std::string text;
    for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k) text += pieces[rng() % (sizeof pieces / sizeof *pieces)];
    if (rng() % 4 == 0) {
      doc.Append(text);
      continue;
    }
    uint16_t flags = static_cast<uint16_t>(rng() & (StyleTextColor | StyleBackColor | StyleFont | StyleSize | StyleBold |
                                                     StyleItalic | StyleUnderline | StyleStrikeOut | StyleLink));
    StyleRecord s = Style(flags, 9 + rng() % 28, colors[rng() % 6], colors[rng() % 6], faceIndex[rng() % faceIndex.size()]);
    doc.Append(text, &s);
  }
}

TEST(RtfWriter, RandomDocumentsReadBackTheSame) {
  for (int raw = 0; raw < 2; ++raw) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
      std::mt19937 rng(seed);
      ModelDocument doc;
      FillRandom(doc, rng);
      const std::string rtf = doc.Rtf(raw);
      RtfReader r;
      ASSERT_EQ(r.ParseRtf(rtf.data(), rtf.size()), 0) << "seed " << seed;
      const std::vector<Look> want = LooksOfDocument(doc), got = LooksOfReader(r, doc);
      ASSERT_EQ(got.size(), want.size()) << "seed " << seed << " raw " << raw;
      for (size_t p = 0; p < want.size(); ++p)
        ASSERT_TRUE(got[p] == want[p]) << "seed " << seed << " raw " << raw << " position " << p;
    }
  }
}

// A document with something of everything the writer handles: faces that need escapes,
// colours, sizes, every attribute, a link, Latin-1, Windows-1252, CJK and a surrogate pair,
// a lone surrogate, TAB, CR LF, lone CR and LF, braces and backslashes, a NUL unit, images
// (one inside a bold run, one over a style end, one without a path), unstyled gaps.
void FillRichDocument(ModelDocument& doc) {
  const uint32_t arial = doc.AddFace("Arial"), odd = doc.AddFace("Odd {Face};\\x"),
                 ete = doc.AddFace("Face \xC3\xA9t\xC3\xA9");
  doc.paths[3] = U16("c:\\img\\a;b{}.png");
  doc.paths[7] = U16("res:\\\\logo\\png");
  doc.paths[9] = U16("d:\\\xE6\xBC\xA2\\\xC3\xA9.gif");
  const StyleRecord bold = Style(StyleBold), boldItalic = Style(StyleBold | StyleItalic);
  const StyleRecord colour = Style(StyleTextColor | StyleBackColor | StyleSize, 14, 0x0000FF, 0x00FFFF);
  const StyleRecord link = Style(StyleLink | StyleTextColor, 0, 0xFF0000);
  const StyleRecord strike = Style(StyleStrikeOut | StyleFont | StyleUnderline, 0, 0, 0, odd);
  const StyleRecord big = Style(StyleFont | StyleSize | StyleTextColor, 36, 0x123456, 0, ete);
  const StyleRecord arialBack = Style(StyleFont | StyleBackColor, 0, 0, 0xFFFFFF, arial);
  doc.Append("Plain text, ");
  doc.Append("bold {italic}\\", &boldItalic);
  doc.Append("colour\r\n", &colour);
  doc.Append("link", &link);
  doc.AppendImage(3, &link);
  doc.Append("\xC3\xA9\xE2\x82\xAC\xE3\x81\x82\xF0\x9F\x98\x80\t;", &strike);
  doc.AppendUnits(std::u16string(1, u'\xD800') + u"0 1", &strike);
  doc.Append("\r\xC2\xA0\n x\r\ny\\par", &big);
  doc.Append("ab", &bold);
  doc.AppendImage(7, &bold);
  doc.Append("cd", &bold);
  doc.AppendImage(7);
  doc.Append("e\r", &arialBack);
  doc.Append("\nf");
  doc.AppendImage(42, &colour);
  doc.AppendUnits(std::u16string(u"g") + u'\0' + u"h}{", &colour);
  doc.AppendImage(9, &big);
  doc.Append("\xC2\xB9\xC3\xBF end\r\n");
}

TEST(RtfWriter, RichDocumentByteForByte) {
  // The bytes as the writer has always written this document, in both text modes, whole
  // and from inside a run to inside another, in code page 1252.
  if (KxAnsiCodePage() != 1252) GTEST_SKIP() << "the bytes are those of code page 1252";
  const std::string whole =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033\\deflangfe2052\r\n"
      "{\\fonttbl{\\f0 MS Shell Dlg;}{\\f1 Arial;}{\\f2 Odd \\{Face\\}\\'3b\\\\x;}{\\f3 Face \\u233\\'e"
      "9t\\u233\\'e9;}}{\\colortbl ;\\red255\\green0\\blue0;\\red255\\green255\\blue0;\\red86\\green52\\"
      "blue18;\\red0\\green0\\blue255;\\red255\\green255\\blue255;}{\\*\\kximagetbl {\\kximg1 \\*\\pano"
      "se c:/img/a\\'3bb\\{\\}.png;}{\\kximg2 \\*\\panose res://logo/png;}{\\kximg3 \\*\\panose d:/\\u2"
      "8450?/\\u233\\'e9.gif;}}\\plain\\fs18 Plain text, \\b\\i bold \\{italic\\}\\\\\\cf1\\highlight2\\"
      "fs28\\b0\\i0 colour\\par\r\n"
      "\\cf4\\highlight0\\fs18 link\\kximg1 \\f2\\cf0\\strike\\ul \\u233\\'e9\\u8364\\'80\\u12354?\\u-1"
      "0179?\\u-8704?\t;\\u-10240?0 1\\f3\\cf3\\fs72\\strike0\\ulnone \\'0d\\u160\\'a0\\'0a x\\par\r\n"
      "y\\\\par\\f0\\cf0\\fs18\\b ab\\kximg2 cd\\kximg2 \\f1\\highlight5\\b0 e\\'0d\\f0\\highlight0 \\'"
      "0af\\cf1\\highlight2\\fs28  gh\\}\\{\\kximg3 \\cf0\\highlight0\\fs18 \\u185\\'b9\\u255\\'ff end\\"
      "par\r\n"
      "}";
  const std::string wholeRaw =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033\\deflangfe2052\r\n"
      "{\\fonttbl{\\f0 MS Shell Dlg;}{\\f1 Arial;}{\\f2 Odd \\{Face\\}\\'3b\\\\x;}{\\f3 Face \xE9""t\xE9"
      ";}}{\\colortbl ;\\red255\\green0\\blue0;\\red255\\green255\\blue0;\\red86\\green52\\blue18;\\red"
      "0\\green0\\blue255;\\red255\\green255\\blue255;}{\\*\\kximagetbl {\\kximg1 \\*\\panose c:/img/a\\"
      "'3bb\\{\\}.png;}{\\kximg2 \\*\\panose res://logo/png;}{\\kximg3 \\*\\panose d:/\\u28450?/\xE9""."
      "gif;}}\\plain\\fs18 Plain text, \\b\\i bold \\{italic\\}\\\\\\cf1\\highlight2\\fs28\\b0\\i0 colo"
      "ur\\par\r\n"
      "\\cf4\\highlight0\\fs18 link\\kximg1 \\f2\\cf0\\strike\\ul \xE9""\x80""\\u12354?\\u-10179?\\u-87"
      "04?\t;\\u-10240?0 1\\f3\\cf3\\fs72\\strike0\\ulnone \\'0d\xA0""\\'0a x\\par\r\n"
      "y\\\\par\\f0\\cf0\\fs18\\b ab\\kximg2 cd\\kximg2 \\f1\\highlight5\\b0 e\\'0d\\f0\\highlight0 \\'"
      "0af\\cf1\\highlight2\\fs28  gh\\}\\{\\kximg3 \\cf0\\highlight0\\fs18 \xB9""\xFF"" end\\par\r\n"
      "}";
  const std::string part =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033\\deflangfe2052\r\n"
      "{\\fonttbl{\\f0 MS Shell Dlg;}{\\f1 Odd \\{Face\\}\\'3b\\\\x;}{\\f2 Face \\u233\\'e9t\\u233\\'e9"
      ";}}{\\colortbl ;\\red255\\green0\\blue0;\\red255\\green255\\blue0;\\red86\\green52\\blue18;\\red"
      "0\\green0\\blue255;}{\\*\\kximagetbl {\\kximg1 \\*\\panose c:/img/a\\'3bb\\{\\}.png;}}\\plain\\f"
      "s18 \\b\\i alic\\}\\\\\\cf1\\highlight2\\fs28\\b0\\i0 colour\\par\r\n"
      "\\cf4\\highlight0\\fs18 link\\kximg1 \\f1\\cf0\\strike\\ul \\u233\\'e9\\u8364\\'80\\u12354?\\u-1"
      "0179?\\u-8704?\t;\\u-10240?0 1\\f2\\cf3\\fs72\\strike0\\ulnone \\'0d}";
  const std::string partRaw =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033\\deflangfe2052\r\n"
      "{\\fonttbl{\\f0 MS Shell Dlg;}{\\f1 Odd \\{Face\\}\\'3b\\\\x;}{\\f2 Face \xE9""t\xE9"";}}{\\colo"
      "rtbl ;\\red255\\green0\\blue0;\\red255\\green255\\blue0;\\red86\\green52\\blue18;\\red0\\green0\\"
      "blue255;}{\\*\\kximagetbl {\\kximg1 \\*\\panose c:/img/a\\'3bb\\{\\}.png;}}\\plain\\fs18 \\b\\i "
      "alic\\}\\\\\\cf1\\highlight2\\fs28\\b0\\i0 colour\\par\r\n"
      "\\cf4\\highlight0\\fs18 link\\kximg1 \\f1\\cf0\\strike\\ul \xE9""\x80""\\u12354?\\u-10179?\\u-87"
      "04?\t;\\u-10240?0 1\\f2\\cf3\\fs72\\strike0\\ulnone \\'0d}";
  ModelDocument doc;
  FillRichDocument(doc);
  struct Case {
    uint32_t start, count;
    int raw;
    const std::string& rtf;
  } cases[] = {
      {0, doc.length, 0, whole}, {0, doc.length, 1, wholeRaw}, {20, 31, 0, part}, {20, 31, 1, partRaw}};
  for (const auto& c : cases) {
    std::vector<char> out;
    const uint32_t n = WriteRtfDocument(doc, c.start, c.count, out, c.raw);
    EXPECT_EQ(std::string(out.data(), n), c.rtf) << c.start << " raw " << c.raw;
    ASSERT_EQ(out.size(), n + 1u);
    EXPECT_EQ(out[n], 0);
  }
}

TEST(RtfWriter, LongStyledTextKeepsItsLineBreaksAtEveryChunkEnd) {
  // Bold and plain chunks of up to 300 units of "a", CR and LF, over several pieces of
  // text: a CR LF pair inside a chunk is a paragraph mark wherever the pieces end, and one
  // across two chunks is written as its two units.
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    std::mt19937 rng(seed);
    ModelDocument doc;
    const StyleRecord bold = Style(StyleBold);
    std::string expect;
    for (int chunk = 0; doc.length < 20000; ++chunk) {
      std::string text;
      for (uint32_t n = 1 + rng() % 300; n > 0; --n) text += "a\r\n"[rng() % 3];
      doc.Append(text, chunk % 2 ? nullptr : &bold);
      expect += chunk % 2 ? "\\b0 " : "\\b ";
      for (size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') {
          expect += "\\par\r\n";
          ++k;
        } else {
          expect += text[k] == 'a' ? "a" : text[k] == '\r' ? "\\'0d" : "\\'0a";
        }
      }
    }
    EXPECT_EQ(Body(doc.Rtf(0)), expect) << "seed " << seed;
  }
}


TEST(RtfWriter, StylesReadInOneCallOrOneByOneWriteTheSame) {
  // A document that cannot give its style steps in one call: the writer asks position by
  // position, for the same bytes, over random documents and ranges.
  struct OneByOne : ModelDocument {
    int GetStyleSteps(uint32_t, uint32_t, const StyleRecord&, std::vector<StyleStep>&) override { return 0; }
  };
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed), same(seed);
    ModelDocument doc;
    OneByOne slow;
    FillRandom(doc, rng);
    FillRandom(slow, same);
    for (int raw = 0; raw < 2; ++raw) {
      const uint32_t start = rng() % (doc.length + 1), count = rng() % (doc.length + 2);
      EXPECT_EQ(doc.Rtf(raw), slow.Rtf(raw)) << "seed " << seed;
      EXPECT_EQ(doc.Rtf(start, count, raw), slow.Rtf(start, count, raw)) << "seed " << seed;
    }
  }
}

}  // namespace
