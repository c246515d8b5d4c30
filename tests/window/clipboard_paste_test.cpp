// Paste: the styled block, RTF and plain text in their order of preference, each one undo
// step; blocks from other programs that must not change what was in the control; copy
// and paste between two controls of one program.
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "ClipboardFixture.h"
#include "ClipboardIo.h"
#include "ImportedImagePath.h"
#include "StyledBlock.h"
#include "TestImages.h"

namespace {

// Every position's style record and object of a control, from `start` for `length`
// units, as a comparable description (style index differences do not show).
struct Position {
  KxChar unit;
  StyleRecord style;  // twelve zero bytes outside every run
  int32_t kind, value;
  bool operator==(const Position& o) const {
    return unit == o.unit && style.Equals(o.style) && kind == o.kind && value == o.value;
  }
};

std::vector<Position> Describe(CEditColor& e, uint32_t start, uint32_t length) {
  std::vector<Position> out;
  std::vector<KxChar> text(length + 1, 0);
  e.m_text.GetText(start, text.data(), length);
  for (uint32_t i = 0; i < length; ++i) {
    Position p;
    p.unit = text[i];
    p.style.Zero();
    e.m_styleRuns.GetStyleAt(start + i, &p.style, nullptr, nullptr);
    p.kind = p.value = 0;
    e.m_objectRuns.GetKindAndValueAt(start + i, &p.kind, &p.value, nullptr, nullptr);
    out.push_back(p);
  }
  return out;
}

class PasteTest : public ClipboardTest {
 protected:
  void SetUp() override {
    ClipboardTest::SetUp();
    ASSERT_EQ(other.Create(parent, rc, &data, 0x201, 128, -1, 3000), 1);
  }
  // A source document with faces, colours, bold and two images.
  void MakeSource() {
    image = FixtureImage();
    ASSERT_GE(image, 0);
    const uint32_t face = data.m_fontNames.FindOrAdd(L"Times New Roman");
    SetDoc(L"Styled text  with two  images.");
    SetStyle(0, 6, MakeStyle(StyleBold | StyleTextColor, 0, 0x0000C0));
    SetStyle(7, 4, MakeStyle(StyleFont | StyleSize | StyleItalic, 20, 0, 0, face));
    SetStyle(13, 4, MakeStyle(StyleUnderline | StyleBackColor, 0, 0, 0x00FFFF));
    SetStyle(18, 3, MakeStyle(StyleStrikeOut));
    SetImage(11, image);
    SetImage(21, image);
  }
  // The other control: "ABCD" with the caret between B and C.
  void MakeTarget(CEditColor& e) {
    const std::wstring t = L"ABCD";
    e.m_text.Clear();
    e.m_text.Insert(0, t.data(), 4);
    e.m_nLength = 4;
    e.m_nCaret = 2;
    e.m_nSelStart = e.m_nSelLength = 0;
  }
  std::wstring Text(CEditColor& e) {
    std::vector<KxChar> t(e.m_nLength + 1, 0);
    e.m_text.GetText(0, t.data(), e.m_nLength);
    return std::wstring(t.data(), e.m_nLength);
  }

  CEditColor other;
  int image = -1;
};

TEST_F(PasteTest, CopyAndPasteBetweenControlsKeepsEveryPositionAndUndoesInOneStep) {
  MakeSource();
  Select(3, 24);
  ASSERT_EQ(edit.Copy(), 1);
  MakeTarget(other);
  other.Paste();
  EXPECT_EQ(Text(other), L"AB" + DocText().substr(3, 24) + L"CD");
  EXPECT_EQ(Describe(other, 2, 24), Describe(edit, 3, 24));
  // The text that was there keeps its place and has no style.
  for (uint32_t p : {0u, 1u, 26u, 27u}) {
    StyleRecord r;
    EXPECT_EQ(other.m_styleRuns.GetStyleAt(p, &r, nullptr, nullptr), 0) << p;
  }
  EXPECT_EQ(other.m_nCaret, 26u);
  other.Undo();
  EXPECT_EQ(Text(other), L"ABCD");
  EXPECT_TRUE(other.m_styleRuns.GetRuns().empty());
  EXPECT_TRUE(other.m_objectRuns.GetRuns().empty());
  // And the same control takes its own copy back too.
  Select(30, 0);
  edit.m_nCaret = 30;
  edit.Paste();
  EXPECT_EQ(Describe(edit, 30, 24), Describe(edit, 3, 24));
}

std::vector<uint8_t> BlockBytes(const StyledBlockWriter& w) {
  std::vector<uint8_t> b(w.GetBlockSize());
  w.Write(b.data(), b.size());
  return b;
}

TEST_F(PasteTest, PasteOverASelectionIsOneUndoStep) {
  MakeSource();
  Select(0, 6);  // "Styled", bold
  ASSERT_EQ(edit.Copy(), 1);
  MakeTarget(other);
  other.SetSelection(1, 3, 0);  // "BCD" ... replaced by 6 units
  other.m_nSelStart = 1, other.m_nSelLength = 3;
  other.Paste();
  EXPECT_EQ(Text(other), L"AStyled");
  EXPECT_EQ(other.m_nCaret, 7u);
  EXPECT_EQ(other.m_nSelLength, 0u);
  other.Undo();
  EXPECT_EQ(Text(other), L"ABCD");
  EXPECT_TRUE(other.m_styleRuns.GetRuns().empty());
}

// Plain text joins the run it extends; a block's text takes the block's styles only.
TEST_F(PasteTest, PlainTextTakesTheStyleAroundItABlockDoesNot) {
  MakeTarget(other);
  other.m_styleRuns.SetStyleRange(0, 4, &(const StyleRecord&)MakeStyle(StyleBold), 1);
  PutClipboard(parent, {{CF_UNICODETEXT, WideBytes(L"xy")}});
  other.Paste();
  EXPECT_EQ(Text(other), L"ABxyCD");
  StyleRecord r;
  ASSERT_EQ(other.m_styleRuns.GetStyleAt(3, &r, nullptr, nullptr), 1);
  EXPECT_TRUE(r.Equals(MakeStyle(StyleBold)));

  StyledBlockWriter w;
  w.Add(StyleItemFromRecord(1, 1, MakeStyle(StyleItalic)), nullptr, 0);
  PutClipboard(parent, {{edit.m_uStyledFormat, BlockBytes(w)}, {CF_UNICODETEXT, WideBytes(L"uv")}});
  other.m_nCaret = 3;  // inside the bold run, after "ABx"
  other.Paste();
  EXPECT_EQ(Text(other), L"ABxuvyCD");
  EXPECT_EQ(other.m_styleRuns.GetStyleAt(3, &r, nullptr, nullptr), 0);  // "u": cleared
  ASSERT_EQ(other.m_styleRuns.GetStyleAt(4, &r, nullptr, nullptr), 1);  // "v": the item's
  EXPECT_TRUE(r.Equals(MakeStyle(StyleItalic)));
  ASSERT_EQ(other.m_styleRuns.GetStyleAt(5, &r, nullptr, nullptr), 1);  // "y": still bold
  EXPECT_TRUE(r.Equals(MakeStyle(StyleBold)));
}

TEST_F(PasteTest, AnsiTextAloneIsConverted) {
  MakeTarget(other);
  const std::string ansi = "caf\xE9";  // e acute in the ANSI code page
  std::vector<uint8_t> bytes(ansi.begin(), ansi.end());
  bytes.push_back(0);
  PutClipboard(parent, {{CF_TEXT, bytes}});
  other.Paste();
  std::vector<KxChar> want;
  KxAnsiToWide(ansi.data(), ansi.size(), want);
  EXPECT_EQ(Text(other), L"AB" + std::wstring(want.begin(), want.end()) + L"CD");
}

// Texts without a NUL are read only as far as their memory goes (Wine's clipboard itself
// ends such a text inside its memory; the readers' bound is tested natively too).
TEST_F(PasteTest, UnterminatedTextsEndWithTheirMemory) {
  MakeTarget(other);
  PutClipboard(parent, {{CF_UNICODETEXT, WideBytes(L"wxyz", false)}});
  other.Paste();
  const std::wstring t = Text(other);
  ASSERT_GE(t.size(), 7u);
  EXPECT_LE(t.size(), 8u);
  EXPECT_EQ(t.substr(0, 5), L"ABwxy");
  EXPECT_EQ(t.substr(t.size() - 2), L"CD");
}

// Blocks from other programs: whatever is wrong with them, the plain text is pasted and the
// text that was in the control keeps its place and its (lack of) style.
TEST_F(PasteTest, BrokenBlocksFallBackToTheTextAndTouchNothingElse) {
  const std::wstring pasted = L"one two ";
  StyledBlockWriter w;
  w.Add(StyleItemFromRecord(0, 3, MakeStyle(StyleBold)), nullptr, 0);
  w.Add(ObjectItem(7, 1, 0x1001, 0), L"C:\\a.bmp", 8);
  const std::vector<uint8_t> good = BlockBytes(w);
  auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
  const std::vector<std::pair<const char*, std::function<void(std::vector<uint8_t>&)>>> cases = {
      {"short header", [](std::vector<uint8_t>& b) { b.resize(12); }},
      {"foreign magic", [](std::vector<uint8_t>& b) { b[0] = 'Q'; }},
      {"count past the block", [&](std::vector<uint8_t>& b) { put32(b, 4, 0x71C71C72); }},
      {"item size below 36", [&](std::vector<uint8_t>& b) { put32(b, 20, 20); }},
      {"item past the block", [&](std::vector<uint8_t>& b) { put32(b, 16 + 36 + 4, 4000); }},
      {"stretch reaching the old text", [&](std::vector<uint8_t>& b) { put32(b, 28, 9); }},
      {"stretch wrapping 32 bits", [&](std::vector<uint8_t>& b) { put32(b, 24, 0xFFFFFFFE), put32(b, 28, 4); }},
      {"image over a letter", [&](std::vector<uint8_t>& b) { put32(b, 16 + 36 + 8, 1); }},
      {"path without its NUL",
       [&](std::vector<uint8_t>& b) {
         for (size_t i = 16 + 36 + 28 + 16; i < b.size(); ++i) b[i] = 'x';
       }},
  };
  for (const auto& c : cases) {
    MakeTarget(other);
    other.m_styleRuns.Clear();
    other.m_objectRuns.Clear();
    std::vector<uint8_t> b = good;
    c.second(b);
    PutClipboard(parent, {{edit.m_uStyledFormat, b}, {CF_UNICODETEXT, WideBytes(pasted)}});
    other.Paste();
    EXPECT_EQ(Text(other), L"AB" + pasted + L"CD") << c.first;
    EXPECT_TRUE(other.m_styleRuns.GetRuns().empty()) << c.first;
    EXPECT_TRUE(other.m_objectRuns.GetRuns().empty()) << c.first;
  }
}

// Image paths from outside follow the import's rule: a network path is not opened and its
// space stays plain text; a local path that does not load neither registers anything.
TEST_F(PasteTest, ImagePathsFromOutsideAreCheckedBeforeOpening) {
  const std::wstring fixture = Z(KX_FIXTURE_DIR "/quads_300x200.bmp");
  const std::wstring paths[] = {L"\\\\host\\share\\a.bmp", L"C:\\no\\such\\file.bmp", fixture};
  StyledBlockWriter w;
  for (int i = 0; i < 3; ++i)
    w.Add(ObjectItem(2 * i, 1, 0x1001, 0), paths[i].c_str(), static_cast<uint32_t>(paths[i].size()));
  PutClipboard(parent, {{edit.m_uStyledFormat, BlockBytes(w)}, {CF_UNICODETEXT, WideBytes(L" a b c")}});
  MakeTarget(other);
  other.Paste();
  EXPECT_EQ(Text(other), L"AB a b cCD");
  const std::vector<ObjectRun> runs = other.m_objectRuns.GetRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].start, 6u);
  uint32_t index = 0;
  EXPECT_EQ(data.m_imageTable.FindById(runs[0].value, &index), 1);
  EXPECT_EQ(data.m_imageTable.m_byId.size(), 1u);  // nothing else was registered
}

// An image the table holds comes back from the control's own copy, cut and RTF whatever
// the form of its key: the key is found in the table and no file is opened, though such a
// path from outside would not be opened.
TEST_F(PasteTest, ImagesUnderAnyKeyTheTableHoldsComeBack) {
  const std::wstring fixture = L"\\\\?\\" + Z(KX_FIXTURE_DIR "/quads_300x200.bmp");
  const int loaded = data.m_imageTable.AddImage(fixture.c_str());
  ASSERT_GE(loaded, 0) << "the fixture loads through its \\?\\ path";
  struct Key {
    const wchar_t* key;  // registered directly; none: the fixture loaded above
    int32_t id;
  } keys[] = {
      {nullptr, loaded},
      {L"\\\\server\\share\\a.png", loaded + 1},
      {L"\\\\?\\c:\\pictures\\b.png", loaded + 2},
      {L"pictures\\c.png", loaded + 3},
  };
  for (const Key& k : keys)
    if (k.key) PutTestImage(data.m_imageTable, k.id, 8, 8, 0x00808080, k.key);
  const size_t registered = data.m_imageTable.m_byId.size();
  for (const Key& k : keys) {
    const std::wstring name = k.key ? k.key : fixture;
    SCOPED_TRACE(name);
    auto imageAt = [](CEditColor& e, uint32_t p) {
      int32_t kind = 0, value = -1;
      e.m_objectRuns.GetKindAndValueAt(p, &kind, &value, nullptr, nullptr);
      return kind == ObjectImage ? value : -1;
    };
    SetDoc(L"ab cd");
    SetImage(2, k.id);
    // Copy, then paste into the other control.
    Select(1, 3);
    ASSERT_EQ(edit.Copy(), 1);
    MakeTarget(other);
    other.m_objectRuns.Clear();
    other.Paste();
    EXPECT_EQ(Text(other), L"ABb cCD");
    EXPECT_EQ(imageAt(other, 3), k.id) << "copy and paste";
    // Cut, then paste back.
    edit.Cut();
    EXPECT_EQ(DocText(), L"ad");
    edit.Paste();
    EXPECT_EQ(DocText(), L"ab cd");
    EXPECT_EQ(imageAt(edit, 2), k.id) << "cut and paste";
    // GetRtf, then the RTF into the other control.
    CString rtf;
    edit.GetRtf(0, 5, rtf);
    MakeTarget(other);
    other.m_objectRuns.Clear();
    other.InsertRtf(rtf.GetString(), static_cast<uint32_t>(rtf.GetLength()));
    EXPECT_EQ(Text(other), L"ABab cdCD");
    EXPECT_EQ(imageAt(other, 4), k.id) << "GetRtf and InsertRtf";
    EXPECT_EQ(data.m_imageTable.m_byId.size(), registered);
  }
  // The same paths not in the table are still refused.
  StyledBlockWriter w;
  const std::wstring unknown = L"\\\\server\\share\\other.png";
  w.Add(ObjectItem(0, 1, 0x1001, 0), unknown.c_str(), static_cast<uint32_t>(unknown.size()));
  PutClipboard(parent, {{edit.m_uStyledFormat, BlockBytes(w)}, {CF_UNICODETEXT, WideBytes(L" ")}});
  MakeTarget(other);
  other.m_objectRuns.Clear();
  other.Paste();
  EXPECT_EQ(Text(other), L"AB CD");
  EXPECT_EQ(other.m_objectRuns.GetRunCount(), 0u);
  EXPECT_EQ(data.m_imageTable.m_byId.size(), registered);
}

// Face names of a pasted block, as those of an import: at most kMaxImportedFaces new faces
// per paste (the later ones keep the default face), each name resolved once, and faces the
// table holds named whatever their number.
TEST_F(PasteTest, NewFacesPerPasteAreBounded) {
  const uint32_t known = data.m_fontNames.FindOrAdd(L"Known Face");
  const uint32_t n = kMaxImportedFaces + 2;
  std::vector<std::wstring> names;
  for (uint32_t i = 0; i < n; ++i) names.push_back(L"Face" + std::to_wstring(i));
  names.push_back(L"KNOWN FACE");
  names.push_back(L"face0");
  StyledBlockWriter w;
  for (uint32_t i = 0; i < names.size(); ++i)
    w.Add(StyleItemFromRecord(i, 1, MakeStyle(StyleFont | StyleBold)), names[i].c_str(),
          static_cast<uint32_t>(names[i].size()));
  const uint32_t faces = data.m_fontNames.GetCount();
  PutClipboard(parent, {{edit.m_uStyledFormat, BlockBytes(w)},
                        {CF_UNICODETEXT, WideBytes(std::wstring(names.size(), L'x'))}});
  MakeTarget(other);
  other.Paste();
  ASSERT_EQ(other.m_nLength, 4 + names.size());
  EXPECT_EQ(data.m_fontNames.GetCount(), faces + kMaxImportedFaces);
  auto styleAt = [&](uint32_t i) {
    StyleRecord r;
    r.Zero();
    other.m_styleRuns.GetStyleAt(2 + i, &r, nullptr, nullptr);
    return r;
  };
  auto faceAt = [&](uint32_t i) {
    uint32_t index = 0;
    if (!styleAt(i).GetFontIndex(&index)) return std::wstring();
    KxChar face[32];
    data.m_fontNames.GetName(index, face);
    return std::wstring(face);
  };
  EXPECT_EQ(faceAt(0), L"Face0");
  EXPECT_EQ(faceAt(kMaxImportedFaces - 1), names[kMaxImportedFaces - 1]);
  EXPECT_EQ(faceAt(kMaxImportedFaces), L"");
  EXPECT_TRUE(styleAt(kMaxImportedFaces).Equals(MakeStyle(StyleBold)));
  uint32_t index = 0;
  ASSERT_TRUE(styleAt(n).GetFontIndex(&index));
  EXPECT_EQ(index, known);
  EXPECT_EQ(faceAt(n + 1), L"Face0");
}

// A face that the shared table can only give an index past 16 bits (after many pastes of
// new faces) is not named by a wrapped index: the text keeps the default face.
TEST_F(PasteTest, FaceIndexesPastSixteenBitsAreNotUsed) {
  // Entries put in directly, as if added earlier; none of them is looked up here.
  FontName filler = {};
  filler.name[0] = L'f';
  data.m_fontNames.m_entries.resize(0x10000, filler);
  const std::wstring face = L"Brand New Face";
  StyledBlockWriter w;
  w.Add(StyleItemFromRecord(0, 2, MakeStyle(StyleFont | StyleItalic)), face.c_str(),
        static_cast<uint32_t>(face.size()));
  PutClipboard(parent, {{edit.m_uStyledFormat, BlockBytes(w)}, {CF_UNICODETEXT, WideBytes(L"xy")}});
  MakeTarget(other);
  other.Paste();
  EXPECT_EQ(Text(other), L"ABxyCD");
  StyleRecord r;
  ASSERT_EQ(other.m_styleRuns.GetStyleAt(2, &r, nullptr, nullptr), 1);
  EXPECT_TRUE(r.Equals(MakeStyle(StyleItalic)));
}

// The control's own Copy with the copy-RTF option places RTF beside the text (and beside
// its block when the selection has styles): a paste inserts the text once, in one undo
// step, whichever form it takes.
TEST_F(PasteTest, OwnCopyWithRtfPastesOnce) {
  CEditColor withRtf;
  ASSERT_EQ(withRtf.Create(parent, rc, &data, 0x201 | OptionCopyRtf, 128, -1, 3000), 1);
  const std::wstring hello = L"Hello";
  for (const bool styled : {true, false}) {
    SCOPED_TRACE(styled ? "block and RTF" : "RTF");
    withRtf.m_text.Clear();
    withRtf.m_styleRuns.Clear();
    withRtf.m_text.Insert(0, hello.data(), 5);
    withRtf.m_nLength = 5;
    if (styled) withRtf.m_styleRuns.SetStyleRange(0, 5, &(const StyleRecord&)MakeStyle(StyleBold), 1);
    withRtf.m_nSelStart = 0;
    withRtf.m_nSelLength = 5;
    ASSERT_EQ(withRtf.Copy(), 1);
    ASSERT_TRUE(ReadClipboardFormat(parent, edit.m_uRtfFormat).present);
    ASSERT_EQ(ReadClipboardFormat(parent, edit.m_uStyledFormat).present, styled ? 1 : 0);
    MakeTarget(other);
    other.m_styleRuns.Clear();
    const uint32_t steps = other.m_undo.GetStepCount();
    other.Paste();
    EXPECT_EQ(Text(other), L"ABHelloCD");
    EXPECT_EQ(other.m_nCaret, 7u);
    EXPECT_EQ(other.m_undo.GetStepCount(), steps + 1);
    for (uint32_t p = 0; p < 9; ++p) {
      StyleRecord r;
      r.Zero();
      other.m_styleRuns.GetStyleAt(p, &r, nullptr, nullptr);
      EXPECT_EQ(r.flags & StyleBold, styled && p >= 2 && p < 7 ? StyleBold : 0) << p;
    }
    other.Undo();
    EXPECT_EQ(Text(other), L"ABCD");
    other.Redo();
    EXPECT_EQ(Text(other), L"ABHelloCD");
  }
}

// With the undo history off the paste still brings its images.
TEST_F(PasteTest, ImagesArriveWithTheUndoHistoryOff) {
  CEditColor noUndo;
  ASSERT_EQ(noUndo.Create(parent, rc, &data, 0x201, 0, -1, 3000), 1);
  MakeSource();
  Select(9, 4);  // "xt" + image + " "
  ASSERT_EQ(edit.Copy(), 1);
  noUndo.Paste();
  EXPECT_EQ(Describe(noUndo, 0, 4), Describe(edit, 9, 4));
  EXPECT_EQ(noUndo.m_objectRuns.GetRuns().size(), 1u);
}

TEST_F(PasteTest, NothingUsableChangesNothing) {
  MakeTarget(other);
  const uint32_t steps = other.m_undo.GetStepCount();
  PutClipboard(parent, {{CF_UNICODETEXT, WideBytes(L"")}});
  other.Paste();
  EXPECT_EQ(Text(other), L"ABCD");
  EXPECT_EQ(other.m_undo.GetStepCount(), steps);
  // A block whose text is missing, with nothing else.
  StyledBlockWriter w;
  w.Add(StyleItemFromRecord(0, 1, MakeStyle(StyleBold)), nullptr, 0);
  PutClipboard(parent, {{edit.m_uStyledFormat, BlockBytes(w)}});
  other.Paste();
  EXPECT_EQ(Text(other), L"ABCD");
  EXPECT_EQ(other.m_undo.GetStepCount(), steps);
}

TEST_F(PasteTest, CutCopiesThenDeletesInOneStep) {
  MakeSource();
  Select(0, 7);
  edit.Cut();
  EXPECT_EQ(DocText(), L"text  with two  images.");
  EXPECT_EQ(edit.m_nCaret, 0u);
  EXPECT_EQ(edit.m_nSelLength, 0u);
  MakeTarget(other);
  other.Paste();
  EXPECT_EQ(Text(other), L"ABStyled CD");
  edit.Undo();
  EXPECT_EQ(DocText(), L"Styled text  with two  images.");
  StyleRecord r;
  ASSERT_EQ(edit.m_styleRuns.GetStyleAt(0, &r, nullptr, nullptr), 1);
  EXPECT_TRUE(r.Equals(MakeStyle(StyleBold | StyleTextColor, 0, 0x0000C0)));

  // An empty selection changes nothing, not even the clipboard; a stale one is cut back.
  PutClipboard(parent, {{CF_UNICODETEXT, WideBytes(L"marker")}});
  Select(3, 0);
  edit.Cut();
  EXPECT_EQ(DocText(), L"Styled text  with two  images.");
  Select(25, 50);
  edit.Cut();
  EXPECT_EQ(DocText(), L"Styled text  with two  im");
  other.m_nCaret = 0;
  other.Paste();
  EXPECT_EQ(Text(other).substr(0, 5), L"ages.");
}

// While another program holds the clipboard, Cut deletes nothing (the text would be lost)
// and Paste inserts nothing; both give up after a few tries with the lock free.
TEST_F(PasteTest, BusyClipboardLosesNothing) {
  MakeSource();
  PutClipboard(parent, {{CF_UNICODETEXT, WideBytes(L"zz")}});
  MakeTarget(other);
  std::promise<void> opened, release;
  std::thread holder([&] {
    HWND own = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    const BOOL ok = OpenClipboardWithin(own);
    opened.set_value();
    release.get_future().wait_for(std::chrono::seconds(10));
    if (ok) ::CloseClipboard();
    ::DestroyWindow(own);
  });
  opened.get_future().wait();
  Select(0, 6);
  edit.Cut();
  other.Paste();
  release.set_value();
  holder.join();
  EXPECT_EQ(DocText(), L"Styled text  with two  images.");
  EXPECT_EQ(Text(other), L"ABCD");
  EXPECT_EQ(edit.m_lock.TryLock(), 1);
  edit.m_lock.Unlock();
}

// One paste registers at most the import's number of images; the spaces of the others stay
// plain text.
TEST_F(PasteTest, ImagesPerPasteAreCapped) {
  const std::wstring path = Z(KX_FIXTURE_DIR "/quads_300x200.bmp");
  const uint32_t count = kMaxImportedImages + 3;
  StyledBlockWriter w;
  for (uint32_t i = 0; i < count; ++i)
    w.Add(ObjectItem(i, 1, 0x1001, 0), path.c_str(), static_cast<uint32_t>(path.size()));
  PutClipboard(parent, {{edit.m_uStyledFormat, BlockBytes(w)}, {CF_UNICODETEXT, WideBytes(std::wstring(count, L' '))}});
  other.Paste();
  EXPECT_EQ(other.m_nLength, count);
  const std::vector<ObjectRun> runs = other.m_objectRuns.GetRuns();
  ASSERT_EQ(runs.size(), static_cast<size_t>(kMaxImportedImages));
  EXPECT_EQ(runs.back().start, kMaxImportedImages - 1);
}


// The host's stress-test thread pastes too: off the window thread, with the window thread
// pumping its messages meanwhile; a watchdog ends the test if either waits for the other.
TEST_F(PasteTest, PasteFromAnotherThread) {
  MakeSource();
  Select(0, 12);
  ASSERT_EQ(edit.Copy(), 1);
  MakeTarget(other);
  auto done = std::async(std::launch::async, [&] { other.Paste(); });
  const DWORD t0 = ::GetTickCount();
  while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    PumpMessages();
    if (::GetTickCount() - t0 > 10000) {
      ADD_FAILURE() << "Paste on another thread does not return";
      std::_Exit(3);
    }
  }
  EXPECT_EQ(Text(other), L"AB" + DocText().substr(0, 12) + L"CD");
  EXPECT_EQ(Describe(other, 2, 12), Describe(edit, 0, 12));
}


// The edit commands of WM_COMMAND (the context menu's Copy, Cut and Paste) reach the
// clipboard operations through the message map.
TEST_F(PasteTest, EditCommandsCopyCutAndPaste) {
  SetDoc(L"one two three");
  Select(4, 3);
  ::SendMessageW(edit, WM_COMMAND, MAKEWPARAM(0xE122, 0), 0);  // copy
  MakeTarget(other);
  ::SendMessageW(other, WM_COMMAND, MAKEWPARAM(0xE125, 0), 0);  // paste
  EXPECT_EQ(Text(other), L"ABtwoCD");
  Select(0, 4);
  ::SendMessageW(edit, WM_COMMAND, MAKEWPARAM(0xE123, 0), 0);  // cut
  EXPECT_EQ(DocText(), L"two three");
  ::SendMessageW(other, WM_COMMAND, MAKEWPARAM(0xE125, 0), 0);
  EXPECT_EQ(Text(other), L"ABtwoone CD");
}

}  // namespace
