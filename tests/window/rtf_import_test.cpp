// RTF into and out of a real control: the import at the selection with its styles, images
// and undo step, the paths and limits it keeps to, and random documents written with
// GetRtf (escaped) and the clipboard writer (raw ANSI) read back into an empty control with
// the same text, style at every position and images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <atomic>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "ImportedImagePath.h"
#include "host/DocumentChecks.h"
#include "RtfFixture.h"
#include "RtfWriter.h"
#include "Watchdog.h"

namespace {

// Drives a real edit control through RTF import and export and checks what is left in its text,
// style runs, object runs and undo history. Most tests follow one path: Start gives the control
// its text, a selection is set, Import runs, and Text, StyleAt, ImageAt and the undo step are read
// back. Two kinds of snapshot serve the random tests: Capture compares one control with itself
// across Undo and Redo, while Looks compares two controls by resolved appearance. Random input
// comes from mt19937 with fixed seeds, so a seed in a failure message rebuilds the same document.
StyleRecord BoldRecord() {
  StyleRecord bold;
  bold.Zero();
  bold.flags = StyleBold;
  return bold;
}

TEST_F(RtfImportTest, TextStylesAndTables) {
  Start(L"");
  // A control word takes one following space as its delimiter, so of the two spaces after \b the
  // second is text. The units are Hi (0-1), the space (2), bold (3-6), CR LF from \par (7-8) and x
  // (9), which puts the caret at 10.
  Import("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue0;}"
         "\\f0\\fs20\\cf1 Hi\\b  bold\\par\\f1\\cf2\\highlight1\\b0\\i\\ul\\strike x}");
  EXPECT_EQ(Text(), L"Hi bold\r\nx");
  EXPECT_EQ(edit.m_nCaret, 10u);
  StyleRecord a = StyleAt(0), b = StyleAt(3), x = StyleAt(9);
  EXPECT_EQ(a.flags, StyleFont | StyleSize | StyleTextColor);
  EXPECT_EQ(FaceOf(a), L"Arial");
  EXPECT_EQ(a.size, 10);
  EXPECT_EQ(KxRgb(a.textR, a.textG, a.textB), KxRgb(255, 0, 0));
  EXPECT_EQ(b.flags, StyleFont | StyleSize | StyleTextColor | StyleBold);
  // Black text is the default colour and sets no flag; the highlight is red.
  EXPECT_EQ(x.flags, StyleFont | StyleSize | StyleBackColor | StyleItalic | StyleUnderline | StyleStrikeOut);
  EXPECT_EQ(FaceOf(x), L"Courier New");
  EXPECT_EQ(KxRgb(x.backR, x.backG, x.backB), KxRgb(255, 0, 0));
}

// \fs counts half points while the record holds whole points kept within 9 to 36: 20 gives 10, 16
// would be 8 and is raised to 9, 80 would be 40 and is cut to 36. Zero sets no size at all, and a
// negative value ends at the upper limit, as the largest int does.
TEST_F(RtfImportTest, SizesInHalfPoints) {
  struct {
    int halfPoints;
    uint16_t flag;
    uint8_t size;
  } cases[] = {{20, StyleSize, 10}, {16, StyleSize, 9}, {80, StyleSize, 36}, {0, 0, 0}, {-20, StyleSize, 36},
               {2147483647, StyleSize, 36}};
  for (const auto& c : cases) {
    Start(L"");
    Import("\\fs" + std::to_string(c.halfPoints) + " t");
    StyleRecord r = StyleAt(0);
    EXPECT_EQ(r.flags & StyleSize, c.flag) << c.halfPoints;
    EXPECT_EQ(r.size, c.size) << c.halfPoints;
  }
}

// The import lands inside a bold run, between b and c. The new units at 2 and 3 must not inherit
// bold from either side, and c, pushed from 2 to 4, must keep it.
TEST_F(RtfImportTest, PlainRtfTakesTheDefaultStyleNotTheStyleAroundIt) {
  Start(L"abcd");
  const StyleRecord bold = BoldRecord();
  edit.m_styleRuns.SetStyleRange(0, 4, &bold, 1);
  edit.SetSelection(2, 0, 0);
  Import("xy");
  EXPECT_EQ(Text(), L"abxycd");
  EXPECT_EQ(StyleAt(2).flags, 0);
  EXPECT_EQ(StyleAt(3).flags, 0);
  EXPECT_EQ(StyleAt(4).flags, StyleBold);
}

TEST_F(RtfImportTest, ReplacesTheSelectionInOneUndoStep) {
  Start(L"ab\r\ncdef\r\ngh");
  StyleRecord italic;
  italic.Zero();
  italic.flags = StyleItalic;
  edit.m_styleRuns.SetStyleRange(4, 2, &italic, 1);
  // Units 4 to 6 are "cde", of which the first two are italic. The replacement "Hello" fills 4 to
  // 8, so the untouched f moves from 7 to 9, where the caret also ends.
  edit.SetSelection(4, 3, 0);
  Import("{\\b Hello}");
  EXPECT_EQ(Text(), L"ab\r\nHellof\r\ngh");
  EXPECT_EQ(edit.m_nSelLength, 0u);
  EXPECT_EQ(edit.m_nCaret, 9u);
  EXPECT_EQ(StyleAt(4).flags, StyleBold);
  EXPECT_EQ(StyleAt(9).flags, 0);
  ASSERT_EQ(edit.m_undo.GetStepCount(), 1u);
  const UndoStep* step = edit.m_undo.GetCurrentStep();
  ASSERT_TRUE(step);
  // The deletion's records (its styles, its text), the insertion, the clearing of its
  // styles, the style item.
  ASSERT_EQ(step->size(), 5u);
  const int32_t kinds[] = {UndoStyle, UndoDelete, UndoInsert, UndoStyle, UndoStyle};
  for (size_t k = 0; k < 5; ++k) EXPECT_EQ((*step)[k]->kind, kinds[k]) << k;
  // Record 2 is the insertion: "Hello" at the start of the old selection, five units long.
  EXPECT_EQ((*step)[2]->position, 4u);
  EXPECT_EQ((*step)[2]->length, 5u);
  edit.Undo();
  EXPECT_EQ(Text(), L"ab\r\ncdef\r\ngh");
  // Undo must bring back the styles of the deleted text as well as its characters: c is italic
  // again and e, which had no style, is still plain.
  EXPECT_EQ(StyleAt(4).flags, StyleItalic);
  EXPECT_EQ(StyleAt(6).flags, 0);
}

// An image's placeholder takes no style from the run it lands in, after the import and
// after Undo and Redo alike: "x", an image and "y" into bold text of size 30.
TEST_F(RtfImportTest, RedoLeavesAnImagePlaceholderUnstyled) {
  Start(L"abcd");
  StyleRecord big = BoldRecord();
  big.flags |= StyleSize;
  big.size = 30;
  edit.m_styleRuns.SetStyleRange(0, 4, &big, 1);
  edit.SetSelection(2, 0, 0);
  Import("{\\*\\kximagetbl{\\kximg1 \\*\\panose Res://quads/kximage;}}x\\kximg1 y");
  // The image is stored as one space in the text. The space after \kximg1 in the RTF is the
  // delimiter and adds nothing, so the placeholder is unit 3 and y is unit 4.
  ASSERT_EQ(Text(), L"abx ycd");
  // Without this check a failed image load would leave an ordinary space at 3, and the style
  // checks below would say nothing about images.
  ASSERT_GE(ImageAt(3), 0);
  const Document imported = Snapshot(edit, data.m_styleTable);
  EXPECT_EQ(StyleAt(3).flags, 0);
  edit.Undo();
  EXPECT_EQ(Text(), L"abcd");
  edit.Redo();
  EXPECT_EQ(StyleAt(3).flags, 0) << "flags after redo";
  EXPECT_TRUE(Snapshot(edit, data.m_styleTable) == imported);
}

// What an import leaves, position by position: the text, the style of every unit, the
// object runs and the link runs of the laid-out text.
struct Imported {
  Document doc;
  std::vector<std::pair<uint32_t, uint32_t>> links;
  bool operator==(const Imported& o) const { return doc == o.doc && links == o.links; }
};

Imported Capture(CEditColor& e, StyleTable& table) {
  Imported s;
  s.doc = Snapshot(e, table);
  // Link runs belong to the layout, so the text is laid out to its end before they are read;
  // otherwise two captures could differ by how far layout had got.
  e.EnsureLayout(e.m_nLength);
  for (const auto& run : e.m_lines.m_links.GetRuns())
    if (run.length) s.links.push_back({run.start, run.length});
  return s;
}

// Random RTF into random styled text with images and links, at a random caret or over a
// random selection: Redo gives back what the import gave, and Undo what was there before.
TEST_F(RtfImportTest, RedoOfAnyImportEqualsTheImport) {
  const int32_t image = data.m_imageTable.AddImage(L"Res:\\\\quads\\kximage");
  ASSERT_GE(image, 0);
  const wchar_t* texts[] = {L"plain ", L"http://ex.am/ple ", L"www.a.b", L" ", L"\r\n", L"\t", L"word", L"x"};
  // The pieces include the awkward cases: \kximg2 has a table entry whose path does not exist,
  // \kximg3 has no entry, and attributes such as \b may stay on to the end or be switched off
  // without having been on.
  const char* pieces[] = {"abc", " ", "http://ab.cd/e ", "www.x.y ", "\\par ", "\\tab ", "{\\b bold}", "\\b ",
                          "\\b0 ", "\\i ", "\\fs40 ", "\\fs0 ", "\\cf1 ", "\\cf2 ", "\\highlight1 ", "\\f0 ",
                          "\\f1 ", "\\kximg1 ", "\\kximg2 ", "\\kximg3 ", "\\ul ", "\\ulnone ", "{\\i it\\kximg1 }",
                          "\\'e9", "{\\strike s}", "q"};
  const std::string head =
      "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}{\\colortbl ;\\red255\\green0\\blue0;"
      "\\red0\\green0\\blue0;}{\\*\\kximagetbl{\\kximg1 \\*\\panose Res://quads/kximage;}"
      "{\\kximg2 \\*\\panose C:/no/such.png;}}";
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(seed);
    std::wstring text;
    // Two to eleven pieces, none of them empty, so the text has at least two units and the
    // remainders by text.size() below never divide by zero.
    for (int k = 2 + static_cast<int>(rng() % 10); k > 0; --k) text += texts[rng() % (sizeof texts / sizeof *texts)];
    SetText(text);
    for (int k = static_cast<int>(rng() % 4); k > 0; --k) {
      StyleRecord st;
      st.Zero();
      st.flags = static_cast<uint16_t>((rng() & (StyleBold | StyleItalic | StyleUnderline)) | StyleSize);
      st.size = static_cast<uint8_t>(9 + rng() % 28);
      const uint32_t at = static_cast<uint32_t>(rng() % text.size());
      // The length is 1 to size - at, so a run neither is empty nor passes the end: with 10 units
      // and at = 7 it is 1, 2 or 3.
      edit.m_styleRuns.SetStyleRange(at, 1 + static_cast<uint32_t>(rng() % (text.size() - at)), &st, 1);
    }
    // Images go on spaces because a space is the unit an imported image stands on.
    for (uint32_t p = 0; p < text.size(); ++p)
      if (text[p] == L' ' && rng() % 3 == 0) edit.m_objectRuns.SetObjectRange(p, 1, ObjectImage, image, 1);
    // The history is emptied after the setup, so that the single Undo below has just the import to
    // take back.
    edit.m_undo.Clear();
    // One more than the last position is allowed here, so the import may also land at the very end
    // of the text. About half the rounds then use a bare caret, and the others a selection that
    // may itself come out empty.
    const uint32_t at = static_cast<uint32_t>(rng() % (text.size() + 1));
    const uint32_t length = rng() % 2 ? static_cast<uint32_t>(rng() % (text.size() - at + 1)) : 0;
    edit.SetSelection(at, length, 0);
    // Half the documents start with plain text ahead of any formatting word. The z added after the
    // loop makes sure that there is something to insert, and since no piece of the original text
    // contains a z, the imported text must differ from the one before.
    std::string rtf = head + (rng() % 2 ? "z" : "");
    for (int k = 1 + static_cast<int>(rng() % 12); k > 0; --k) rtf += pieces[rng() % (sizeof pieces / sizeof *pieces)];
    rtf += "z";
    const Imported before = Capture(edit, data.m_styleTable);
    Import(rtf + "}");
    const Imported imported = Capture(edit, data.m_styleTable);
    ASSERT_NE(imported.doc.text, before.doc.text) << "seed " << seed << ": " << rtf;
    edit.Undo();
    ASSERT_TRUE(Capture(edit, data.m_styleTable) == before) << "undo, seed " << seed << ": " << rtf;
    edit.Redo();
    const Imported redone = Capture(edit, data.m_styleTable);
    // Text first, then styles position by position, then the whole: each comparison is coarser in
    // its message than the last failure it could hide, so a mismatch is reported with its position
    // where there is one.
    ASSERT_EQ(redone.doc.text, imported.doc.text) << "seed " << seed;
    // doc.styles holds one StyleRecord's bytes per text unit, so the record of position p starts
    // at byte p * sizeof(StyleRecord).
    for (size_t p = 0; p < imported.doc.text.size(); ++p)
      ASSERT_EQ(redone.doc.styles.substr(p * sizeof(StyleRecord), sizeof(StyleRecord)),
                imported.doc.styles.substr(p * sizeof(StyleRecord), sizeof(StyleRecord)))
          << "style at " << p << ", seed " << seed << ": " << rtf;
    ASSERT_TRUE(redone == imported) << "objects or links, seed " << seed << ": " << rtf;
  }
}

TEST_F(RtfImportTest, ImagesFromFilesAndResources) {
  Start(L"");
  const std::wstring file = FixturePath("prog.jpg");
  std::string path(file.begin(), file.end());
  // A backslash would start a control word in RTF, so the path is written with forward slashes,
  // which the import accepts for files and for Res: names alike.
  for (char& c : path)
    if (c == '\\') c = '/';
  Import("{\\*\\kximagetbl{\\kximg1 \\*\\panose " + path + ";}{\\kximg2 \\*\\panose Res://quads/kximage;}}"
         "a\\kximg1 b\\kximg2 \\kximg2 \\kximg1 c");
  EXPECT_EQ(Text(), L"a b   c");
  // The units are a, image 1, b, image 2, image 2, image 1, c, so the placeholders sit at 1, 3, 4
  // and 5. Unit 5 returns to the file image, which shows that the number in the RTF picks the
  // image and not the order of use.
  const int32_t fileId = ImageAt(1), resId = ImageAt(3);
  EXPECT_GE(fileId, 0);
  EXPECT_GE(resId, 0);
  EXPECT_NE(fileId, resId);
  EXPECT_EQ(ImageAt(4), resId);
  EXPECT_EQ(ImageAt(5), fileId);
  EXPECT_EQ(ImageAt(6), -1);
  // The same file asked for with its original backslashes gives the same id, so the import did not
  // store a second entry under the slash spelling.
  EXPECT_EQ(data.m_imageTable.AddImage(file.c_str()), fileId);
  const UndoStep* step = edit.m_undo.GetCurrentStep();
  ASSERT_TRUE(step);
  int images = 0;
  for (const auto& r : *step) {
    if (r->kind != UndoImage) continue;
    ++images;
    EXPECT_EQ(r->length, 1u);
  }
  // Four placeholders give four records of length 1, although there are two distinct images and
  // units 3 and 4 are neighbours with the same one.
  EXPECT_EQ(images, 4);
  edit.Undo();
  EXPECT_EQ(Text(), L"");
  EXPECT_EQ(edit.m_objectRuns.GetRunCount(), 0u);
}

TEST_F(RtfImportTest, ImagePathsFromOutsideAreChecked) {
  const char* refused[] = {"//host/share/a.png", "\\\\\\\\host\\\\share\\\\a.png", "//?/C:/a.png", "//./pipe/x",
                           "a.png", "../a.png", "C:/a.png:zone", "C:/dir/COM1.png"};
  for (const char* p : refused) {
    Start(L"");
    const size_t before = data.m_imageTable.m_byId.size();
    Import(std::string("{\\*\\kximagetbl{\\kximg1 \\*\\panose ") + p + ";}}x\\kximg1 y");
    EXPECT_EQ(Text(), L"x y") << p;
    EXPECT_EQ(ImageAt(1), -1) << p;
    EXPECT_EQ(edit.m_objectRuns.GetRunCount(), 0u) << p;
    EXPECT_EQ(data.m_imageTable.m_byId.size(), before) << p;
  }
}

TEST_F(RtfImportTest, ImagesPerImportAreCapped) {
  Start(L"");
  std::string rtf = "{\\*\\kximagetbl{\\kximg1 \\*\\panose Res://quads/kximage;}}";
  for (uint32_t i = 0; i < kMaxImportedImages + 3; ++i) rtf += "\\kximg1 ";
  Import(rtf);
  // Images past the cap keep their spaces as plain text, so the length counts all of them while
  // the object runs stop at the cap. The run count also shows that neighbouring placeholders with
  // one id are not merged.
  EXPECT_EQ(edit.m_nLength, kMaxImportedImages + 3);
  EXPECT_EQ(edit.m_objectRuns.GetRunCount(), kMaxImportedImages);
  EXPECT_GE(ImageAt(kMaxImportedImages - 1), 0);
  EXPECT_EQ(ImageAt(kMaxImportedImages), -1);
}

TEST_F(RtfImportTest, ImageLookUpsPerImportAreCapped) {
  // As many entries as the cap, each a path that does not load and each named once, then
  // an image that would load: the import asks the image table no more than the cap, so
  // that a document cannot make it open (or decode and keep) images without end.
  Start(L"");
  std::string table = "{\\*\\kximagetbl", body;
  const uint32_t n = kMaxImportedImages + 1;
  for (uint32_t i = 1; i <= n; ++i) {
    // Entries 1 to n - 1 use up the cap with failures; entry n would load but comes one look-up
    // too late.
    const std::string path = i < n ? "C:/none/" + std::to_string(i) + ".png" : "Res://quads/kximage";
    table += "{\\kximg" + std::to_string(i) + " \\*\\panose " + path + ";}";
    body += "\\kximg" + std::to_string(i) + " ";
  }
  const size_t before = data.m_imageTable.m_byId.size();
  // The loadable image is named a second time at the end, which makes n + 1 placeholders in all
  // and shows that a repeat does not get past the cap either.
  Import(table + "}" + body + "\\kximg" + std::to_string(n) + " ");
  ASSERT_EQ(edit.m_nLength, n + 1);
  EXPECT_EQ(edit.m_objectRuns.GetRunCount(), 0u);
  EXPECT_EQ(ImageAt(n - 1), -1);
  EXPECT_EQ(data.m_imageTable.m_byId.size(), before);
  // In a new import the same image loads.
  Start(L"");
  Import("{\\*\\kximagetbl{\\kximg1 \\*\\panose Res://quads/kximage;}}\\kximg1 ");
  EXPECT_GE(ImageAt(0), 0);
}

TEST_F(RtfImportTest, FaceLookUps) {
  // A face name may be as long as the document (it is stored cut to 31 units), an empty
  // one names no face, and a number without an entry keeps the default face.
  const std::string longFace(2000000, 'A');
  const uint32_t runs = 200000;
  struct Case {
    const char* name;
    std::string table;
    uint32_t runs;
    std::wstring face;  // empty: no font flag
    uint32_t newFaces;
  } cases[] = {
      {"a face as long as the document, named by every run", "{\\f1 " + longFace + ";}", runs,
       std::wstring(31, L'A'), 1},
      {"an empty face", "{\\f1 \\'00;}", 3, L"", 0},
      {"a number without an entry", "{\\f2 Arial;}", 3, L"", 0},
  };
  for (const auto& c : cases) {
    Start(L"");
    std::string rtf = "{\\fonttbl" + c.table + "}";
    for (uint32_t i = 0; i < c.runs; ++i) rtf += "\\f1 x";
    // Counted right before the import, so the difference afterwards is what the import added: one
    // entry for the long name however many runs use it, none for the other cases.
    const uint32_t faces = data.m_fontNames.GetCount();
    Import(rtf);
    ASSERT_EQ(edit.m_nLength, c.runs) << c.name;
    EXPECT_EQ(data.m_fontNames.GetCount(), faces + c.newFaces) << c.name;
    // Looking at every 997th position samples 201 of the 200,000 runs; in the cases with three
    // runs it looks at position 0 alone.
    for (uint32_t p = 0; p < c.runs; p += 997) {
      const StyleRecord r = StyleAt(p);
      ASSERT_EQ((r.flags & StyleFont) != 0, !c.face.empty()) << c.name << " " << p;
      if (!c.face.empty()) ASSERT_EQ(FaceOf(r), c.face) << c.name << " " << p;
    }
  }
}

TEST_F(RtfImportTest, FacesPerImportAreBounded) {
  Start(L"");
  std::string rtf = "{\\fonttbl";
  // Two faces more than the cap, each used by one x in table order, so position i belongs to face
  // i. The face at index kMaxImportedFaces is the first one over the limit: its text is imported,
  // but without a font flag.
  const uint32_t n = kMaxImportedFaces + 2;
  for (uint32_t i = 0; i < n; ++i) rtf += "{\\f" + std::to_string(i) + " Face" + std::to_string(i) + ";}";
  rtf += "}";
  for (uint32_t i = 0; i < n; ++i) rtf += "\\f" + std::to_string(i) + " x";
  Import(rtf);
  ASSERT_EQ(edit.m_nLength, n);
  EXPECT_EQ(FaceOf(StyleAt(0)), L"Face0");
  EXPECT_EQ(FaceOf(StyleAt(kMaxImportedFaces - 1)), L"Face" + std::to_wstring(kMaxImportedFaces - 1));
  EXPECT_EQ(StyleAt(kMaxImportedFaces).flags & StyleFont, 0);
}

TEST_F(RtfImportTest, RefusedRtfChangesNothing) {
  Start(L"abc");
  edit.SetSelection(1, 1, 0);
  // Some of these hold readable text, the y after \info and the ab before a lone backslash, and
  // still nothing may be inserted: a refusal has to be decided before the selection is deleted.
  for (const char* rtf : {"{\\info x}y", "\\'zz", "", "{\\*\\foo only skipped}", "ab\\"}) {
    Import(rtf);
    EXPECT_EQ(Text(), L"abc") << rtf;
    EXPECT_EQ(edit.m_nSelStart, 1u) << rtf;
    EXPECT_EQ(edit.m_nSelLength, 1u) << rtf;
    EXPECT_EQ(edit.m_undo.GetStepCount(), 0u) << rtf;
    // The lock must be free again on the refusing paths too, or the next caller on another thread
    // would wait for it.
    EXPECT_EQ(edit.m_lock.Owner(), 0u) << rtf;
  }
  // Groups nested too deeply are refused whole.
  Import(std::string(2000, '{') + "x");
  EXPECT_EQ(Text(), L"abc");
}

TEST_F(RtfImportTest, StopsAtTheFirstNul) {
  Start(L"");
  // The array holds a NUL in the middle and the literal's own at the end. sizeof bytes - 1 drops
  // the last one alone, so the length passed reaches past the inner NUL and the import itself has
  // to stop there.
  const char bytes[] = "{\\b a}\0{\\b b}";
  {
    // These tests take the control's lock around PasteRtf, whereas InsertRtf is called without it.
    // The inner block releases the lock before Text reads the control.
    KxLockGuard g(edit.m_lock);
    edit.PasteRtf(bytes, sizeof bytes - 1);
  }
  EXPECT_EQ(Text(), L"a");
  std::wstring w = L"x";
  w += L'\0';
  w += L"y";
  // The import goes in at the caret left behind a, and the y after the NUL is dropped.
  edit.InsertRtf(w.c_str(), static_cast<uint32_t>(w.size()));
  EXPECT_EQ(Text(), L"ax");
  // The length bounds the text even without a NUL.
  const KxChar noNul[3] = {'p', 'q', 'r'};
  edit.InsertRtf(noNul, 2);
  EXPECT_EQ(Text(), L"axpq");
}

TEST_F(RtfImportTest, PasteRtfSaysWhetherItInsertedAnything) {
  // Paste tries the plain text when PasteRtf gives 0, so 0 must mean that nothing changed.
  struct {
    const char* rtf;
    int result;
    const wchar_t* text;  // after the paste over the selection "b" of "abc"
  } cases[] = {
      {"{\\b x}", 1, L"axc"},
      {"{\\'00}", 0, L"abc"},          // one run, of empty text
      {"\\b\\'00\\b0{\\'00}", 0, L"abc"},  // only empty runs
      {"{\\'00}y", 1, L"ayc"},
      {"{\\*\\kximagetbl{\\kximg1 \\*\\panose C:/none.png;}}\\kximg1 ", 1, L"a c"},
      {"{\\info x}", 0, L"abc"},
      {"{\\*\\foo x}", 0, L"abc"},
  };
  for (const auto& c : cases) {
    Start(L"abc");
    edit.SetSelection(1, 1, 0);
    // Starts at a value that is neither of the two answers, so a result that was not set cannot
    // pass.
    int result = -1;
    {
      KxLockGuard g(edit.m_lock);
      result = edit.PasteRtf(c.rtf, std::strlen(c.rtf));
    }
    EXPECT_EQ(result, c.result) << c.rtf;
    EXPECT_EQ(Text(), c.text) << c.rtf;
    EXPECT_EQ(edit.m_undo.GetStepCount(), c.result ? 1u : 0u) << c.rtf;
    // The selection must survive a 0, because a plain text paste that follows has to replace the
    // same b.
    if (!c.result) {
      EXPECT_EQ(edit.m_nSelStart, 1u) << c.rtf;
      EXPECT_EQ(edit.m_nSelLength, 1u) << c.rtf;
    }
  }
}

TEST_F(RtfImportTest, UndoHistoryOffStillImports) {
  CEditColor other;
  RECT rc = {0, 0, 300, 200};
  // The fifth argument is 0 here and 16 in the round-trip test, where Undo and Redo work. With 0
  // the import leaves no step, but the text and its image must arrive all the same.
  ASSERT_EQ(other.Create(parent, rc, &data, 0x201, 0, -1, 3000), 1);
  std::wstring w = L"{\\*\\kximagetbl{\\kximg1 \\*\\panose Res://quads/kximage;}}\\b a\\kximg1 ";
  other.InsertRtf(w.c_str(), static_cast<uint32_t>(w.size()));
  EXPECT_EQ(other.m_nLength, 2u);
  EXPECT_EQ(other.m_undo.GetStepCount(), 0u);
  int32_t kind = 0, value = -1;
  EXPECT_EQ(other.m_objectRuns.GetKindAndValueAt(1, &kind, &value, nullptr, nullptr), 1);
  EXPECT_EQ(kind, ObjectImage);
}

TEST_F(RtfImportTest, GetRtfOfTheSelectionClippedToTheText) {
  Start(L"a{b}\\");
  const StyleRecord bold = BoldRecord();
  edit.m_styleRuns.SetStyleRange(1, 2, &bold, 1);
  CString out;
  // The range asks for 100 units of a text of five, so it is cut to the text. The bold run covers
  // "{b", hence \b before the escaped brace and \b0 before the next one; the last brace in the
  // expected string closes the document.
  edit.GetRtf(0, 100, out);
  std::wstring s(out.GetString());
  EXPECT_NE(s.find(L"a\\b \\{b\\b0 \\}\\\\}"), std::wstring::npos) << std::string(s.begin(), s.end());
  // A start past the text writes the RTF of an empty range.
  CString past, empty;
  edit.GetRtf(9, 3, past);
  edit.GetRtf(2, 0, empty);
  std::wstring e(empty.GetString());
  EXPECT_EQ(std::wstring(past.GetString()), e);
  EXPECT_EQ(e.find(L"colortbl"), std::wstring::npos);
  ASSERT_GE(e.size(), 6u);
  // \fs18 is 9 points in half points. An empty range ends right after the opening format words,
  // with no text before the closing brace.
  EXPECT_EQ(e.substr(e.size() - 6), L"fs18 }");
}

TEST_F(RtfImportTest, GetRtfIsTheWrittenBytesAsUnits) {
  // Text beyond ASCII, styled: the string holds every byte the writer gives, no more.
  Start(L"caf\u00e9 \u20ac \u3042\r\nend");
  const StyleRecord bold = BoldRecord();
  edit.m_styleRuns.SetStyleRange(2, 5, &bold, 1);
  CString out;
  edit.GetRtf(0, edit.m_nLength, out);
  std::vector<char> bytes;
  const uint32_t n = edit.WriteRtf(0, edit.m_nLength, bytes, 0);
  ASSERT_EQ(out.GetLength(), static_cast<int>(n));
  std::wstring widened(bytes.begin(), bytes.begin() + n);
  EXPECT_EQ(std::wstring(out.GetString()), widened);
  EXPECT_NE(widened.find(L"\\u8364"), std::wstring::npos);
}

// A second thread imports and writes RTF while the window thread edits, pumps messages and
// paints; neither waits for the other for ever and every import lands whole.
TEST_F(RtfImportTest, ImportsFromASecondThread) {
  Watchdog watchdog(60000);
  Start(L"");
  std::atomic<bool> done(false);
  std::thread second([&] {
    const std::wstring rtf = L"{\\rtf1{\\colortbl ;\\red255\\green0\\blue0;}\\cf1\\b twelve units\\par}";
    for (int i = 0; i < 40; ++i) {
      edit.InsertRtf(rtf.c_str(), static_cast<uint32_t>(rtf.size()));
      CString out;
      edit.GetRtf(0, edit.m_nLength, out);
    }
    done = true;
  });
  uint32_t step = 0;
  // The window thread has to keep handling messages until the other thread is done: a message sent
  // to a window from another thread is answered when the window's own thread handles messages.
  // Joining first could leave both waiting, so join comes after the loop.
  while (!done) {
    edit.SetSelection(edit.m_nLength, 0, 0);
    edit.UpdateCaret(1);
    ::InvalidateRect(edit, nullptr, FALSE);
    PumpMessages();
    ++step;
  }
  second.join();
  PumpMessages();
  std::wstring want;
  for (int i = 0; i < 40; ++i) want += L"twelve units\r\n";
  // An import that was split or interleaved would break the run of 40 equal lines of 14 units,
  // twelve letters and spaces plus CR LF.
  EXPECT_EQ(Text(), want);
  for (uint32_t p = 0; p < edit.m_nLength; ++p) ASSERT_EQ(StyleAt(p).flags, StyleBold | StyleTextColor) << p;
}

// The resolved look of every position, images by id.
struct Look {
  KxChar unit;
  std::wstring face;
  uint32_t size;
  KxColor text, back;
  uint16_t bits;
  int32_t image;
  bool operator==(const Look& o) const {
    return unit == o.unit && _wcsicmp(face.c_str(), o.face.c_str()) == 0 && size == o.size && text == o.text &&
           back == o.back && bits == o.bits && image == o.image;
  }
};

std::vector<Look> Looks(CEditColor& c, CKxGlobalDataManage& data) {
  std::vector<Look> v;
  std::wstring t(c.m_nLength, L'\0');
  if (c.m_nLength) c.m_text.GetText(0, &t[0], c.m_nLength);
  for (uint32_t p = 0; p < c.m_nLength; ++p) {
    Look l{};
    int32_t kind = 0, value = -1;
    c.m_objectRuns.GetKindAndValueAt(p, &kind, &value, nullptr, nullptr);
    // An image is compared by its unit and id alone; the other fields stay zero, since a
    // placeholder carries no style of its own.
    l.image = kind == ObjectImage ? value : -1;
    l.unit = t[p];
    StyleRecord r;
    c.GetDefaultBaseStyle(&r);
    c.m_styleRuns.GetStyleAt(p, &r, nullptr, nullptr);
    if (l.image < 0) {
      // Room for 31 units and the terminator, the length to which stored names are cut.
      KxChar face[32];
      data.m_fontNames.GetName(c.ResolveFontIndex(r), face);
      l.face = face;
      l.size = c.ResolveSize(r);
      KxColor col = 0;
      l.text = (r.flags & StyleTextColor) && r.GetTextColor(&col) ? col : c.GetDefaultTextColor();
      l.back = r.GetBackColor(&col) ? col : c.GetDefaultBackColor();
      // Font, size and colour flags are left out, as the resolved values above already stand for
      // them.
      l.bits = r.flags & (StyleBold | StyleItalic | StyleUnderline | StyleStrikeOut);
    }
    v.push_back(l);
  }
  return v;
}

class RtfRoundTripTest : public RtfImportTest {
 protected:
  // A random document: every attribute, sizes 9 to 36, colours, several faces, CJK, a
  // surrogate pair, TAB, CR LF, lone CR and LF, braces and backslashes, images from files
  // and resources.
  void FillRandom(std::mt19937& rng) {
    // Two of the names contain characters that the font table must escape: braces, a semicolon and
    // a backslash, and accented letters.
    const wchar_t* faces[] = {L"Arial", L"Courier New", L"MS Gothic", L"Odd {Face};\\", L"Face \u00e9t\u00e9"};
    std::vector<uint32_t> faceIndex;
    for (const wchar_t* f : faces) faceIndex.push_back(data.m_fontNames.FindOrAdd(f));
    int32_t ids[] = {data.m_imageTable.AddImage(FixturePath("prog.jpg").c_str()),
                     data.m_imageTable.AddImage(FixturePath("quads_300x200.bmp").c_str()),
                     data.m_imageTable.AddImage(L"Res:\\\\quads\\kximage"), data.m_imageTable.AddImage(L"Res:\\\\PROG\\KXIMAGE")};
    for (int32_t id : ids) ASSERT_GE(id, 0);
    // The literal text \par must come back as four characters and not as a paragraph end. In code
    // page 932 the second byte of U+8868 and of U+30BD is 0x5C, the backslash, so a raw ANSI
    // reader has to take such pairs whole. U+1F600 takes two units, and separate CR and LF pieces
    // may meet and form a CR LF.
    const wchar_t* pieces[] = {L"plain", L" ", L"\t", L"\r\n", L"\r", L"\n", L"{", L"}", L"\\", L";", L"\\par", L"x1",
                               L"\u00e9\u00fc", L"\u20ac", L"\u6f22\u5b57", L"\u3042", L"\U0001F600",
                               L"e\u0301", L"\u8868\u30bd", L"\uff71"};
    const KxColor colors[] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0xFFFFFF};
    std::wstring text;
    struct Span {
      uint32_t start, length;
      StyleRecord style;
      int32_t image;
    };
    std::vector<Span> spans;
    const int n = 40 + static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i) {
      Span s{static_cast<uint32_t>(text.size()), 0, {}, -1};
      s.style.Zero();
      // About one span in nine is an image on a single space. It is stored before any style is
      // drawn, so placeholders stay unstyled.
      if (rng() % 9 == 0) {
        text += L' ';
        s.length = 1;
        s.image = ids[rng() % 4];
        spans.push_back(s);
        continue;
      }
      for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k) text += pieces[rng() % (sizeof pieces / sizeof *pieces)];
      s.length = static_cast<uint32_t>(text.size()) - s.start;
      // A quarter of the text spans keep no style. In the others a field is filled when its flag
      // is set and stays zero otherwise.
      if (rng() % 4) {
        StyleRecord& r = s.style;
        r.flags = static_cast<uint16_t>(rng() & 0x1FF);
        if (r.flags & StyleSize) r.size = static_cast<uint8_t>(9 + rng() % 28);
        KxColor t = colors[rng() % 6], b = colors[rng() % 6];
        if (r.flags & StyleTextColor) r.textR = KxRed(t), r.textG = KxGreen(t), r.textB = KxBlue(t);
        if (r.flags & StyleBackColor) r.backR = KxRed(b), r.backG = KxGreen(b), r.backB = KxBlue(b);
        if (r.flags & StyleFont) {
          uint32_t f = faceIndex[rng() % faceIndex.size()];
          // The face index is split over two bytes: 0x0102 becomes fontHigh 1 and fontLow 2.
          r.fontHigh = static_cast<uint8_t>(f >> 8), r.fontLow = static_cast<uint8_t>(f);
        }
      }
      spans.push_back(s);
    }
    // The text goes in before the runs, whose positions count its units.
    SetText(text);
    for (const Span& s : spans) {
      if (s.style.flags) edit.m_styleRuns.SetStyleRange(s.start, s.length, &s.style, 0);
      if (s.image >= 0) edit.m_objectRuns.SetObjectRange(s.start, 1, ObjectImage, s.image, 1);
    }
    // The style runs above are set with 0 as the last argument and tidied once here; tests that
    // pass 1 do without this call.
    edit.m_styleRuns.Normalize();
  }
};

TEST_F(RtfRoundTripTest, RandomDocumentsInBothTextModes) {
  // Raw ANSI text depends on the system code page. A run meant for a certain one names it in this
  // variable, such as 932, and fails at once if the process has another; without the variable any
  // code page is accepted.
  if (const char* acp = std::getenv("KX_EXPECT_ACP")) {
    ASSERT_EQ(GetACP(), static_cast<UINT>(std::atoi(acp)));
  }
  for (int raw = 0; raw < 2; ++raw) {
    for (uint32_t seed = 1; seed <= 25; ++seed) {
      // The generator is seeded anew in both modes, so the same seed gives the same document
      // escaped and raw, and a failure in one mode alone points to that encoding.
      std::mt19937 rng(seed);
      FillRandom(rng);
      const std::vector<Look> want = Looks(edit, data);
      CEditColor other;
      RECT rc = {0, 0, 300, 200};
      // The second control shares data with the first, so image ids mean the same in both and can
      // be compared directly.
      ASSERT_EQ(other.Create(parent, rc, &data, 0x201, 16, -1, 3000), 1);
      if (raw) {
        std::vector<char> bytes;
        uint32_t n = edit.WriteClipboardRtf(0, edit.m_nLength, bytes, 1);
        KxLockGuard g(other.m_lock);
        other.PasteRtf(bytes.data(), n);
      } else {
        CString rtf;
        edit.GetRtf(0, edit.m_nLength, rtf);
        other.InsertRtf(rtf.GetString(), static_cast<uint32_t>(rtf.GetLength()));
      }
      const std::vector<Look> got = Looks(other, data);
      // The sizes must match before the loop, which indexes got by the positions of want.
      ASSERT_EQ(got.size(), want.size()) << "seed " << seed << " raw " << raw;
      for (size_t p = 0; p < want.size(); ++p)
        ASSERT_TRUE(got[p] == want[p]) << "seed " << seed << " raw " << raw << " position " << p << " unit "
                                       << static_cast<int>(want[p].unit) << "/" << static_cast<int>(got[p].unit);
      // One undo takes the whole import away, and one redo brings it back as it was.
      other.Undo();
      EXPECT_EQ(other.m_nLength, 0u);
      // Leftover object or style runs over an empty text would attach themselves to whatever is
      // inserted next, so Undo has to remove them along with the text.
      EXPECT_EQ(other.m_objectRuns.GetRunCount(), 0u);
      EXPECT_EQ(other.m_styleRuns.GetRunCount(), 0u);
      other.Redo();
      const std::vector<Look> again = Looks(other, data);
      ASSERT_EQ(again.size(), want.size()) << "redo, seed " << seed << " raw " << raw;
      for (size_t p = 0; p < want.size(); ++p)
        ASSERT_TRUE(again[p] == want[p]) << "redo, seed " << seed << " raw " << raw << " position " << p;
    }
  }
}

}  // namespace
