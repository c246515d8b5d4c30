// Copy: the formats it places, the styled block's items against the document, and the
// faults a stale selection, a NUL in the selection and a busy clipboard used to cause.
#include <chrono>
#include <future>
#include <thread>

#include "ClipboardFixture.h"
#include "ClipboardIo.h"
#include "StyledBlock.h"

namespace {

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

std::wstring WideText(const ClipboardFormat& f) {
  return std::wstring(reinterpret_cast<const wchar_t*>(f.bytes.data()), ClipboardWideLength(f.bytes.data(), f.bytes.size()));
}

class CopyTest : public ClipboardTest {
 protected:
  UINT Styled() const { return edit.m_uStyledFormat; }
  // The block on the clipboard, read with the Unicode text beside it; it must be valid.
  StyledPasteBlock ReadBlock() {
    StyledPasteBlock out;
    block = ReadClipboardFormat(parent, Styled());
    unicode = ReadClipboardFormat(parent, CF_UNICODETEXT);
    EXPECT_TRUE(block.present);
    const size_t units = ClipboardWideLength(unicode.bytes.data(), unicode.bytes.size());
    EXPECT_EQ(DecodeStyledBlock(block.bytes.data(), block.bytes.size(),
                                reinterpret_cast<const KxChar*>(unicode.bytes.data()), units, nullptr, 0, &out),
              1);
    out.m_converted.assign(out.m_text, out.m_text + out.m_length);  // the bytes above go away
    out.m_text = out.m_converted.data();
    return out;
  }
  // Puts a marker on the clipboard, to see whether an operation left it alone.
  void MarkClipboard() { PutClipboard(parent, {{CF_UNICODETEXT, WideBytes(L"marker")}}); }
  bool ClipboardIsMarker() { return WideText(ReadClipboardFormat(parent, CF_UNICODETEXT)) == L"marker"; }

  ClipboardFormat block, unicode;
};

TEST_F(CopyTest, PlainTextGivesBothTextsAndNoBlock) {
  SetDoc(L"plain words here");
  Select(6, 5);
  ASSERT_EQ(edit.Copy(), 1);
  const std::vector<UINT> formats = ClipboardFormats(parent);
  ASSERT_GE(formats.size(), 2u);
  EXPECT_EQ(formats[0], static_cast<UINT>(CF_TEXT));
  EXPECT_EQ(formats[1], static_cast<UINT>(CF_UNICODETEXT));
  EXPECT_FALSE(ReadClipboardFormat(parent, Styled()).present);
  const ClipboardFormat ansi = ReadClipboardFormat(parent, CF_TEXT);
  ASSERT_GE(ansi.bytes.size(), 7u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ansi.bytes.data()), 5), "words");
  EXPECT_EQ(ansi.bytes[5], 0);
  EXPECT_EQ(ansi.bytes[6], 0);  // its NUL and one more
  EXPECT_EQ(WideText(ReadClipboardFormat(parent, CF_UNICODETEXT)), L"words");
}

// The block's items, collected from the runs: a run that begins before the selection starts
// at 0, one that reaches past it is cut at its end; with a bold default style every gap
// becomes a bold item with zero value bytes; faces travel by name; style items come first,
// then the images in text order, each with the image table's path (36 bytes without one).
TEST_F(CopyTest, BlockItemsFollowTheRunsOfTheSelection) {
  const int id = FixtureImage();
  ASSERT_GE(id, 0);
  const uint32_t face = data.m_fontNames.FindOrAdd(L"Courier New");
  SetDoc(L"0123456789 x abcdefgh");
  SetStyle(0, 5, MakeStyle(StyleItalic | StyleTextColor, 0, 0x0000FF));
  SetStyle(7, 2, MakeStyle(StyleFont | StyleSize, 14, 0, 0, face));
  SetStyle(15, 10, MakeStyle(StyleUnderline | StyleBackColor, 0, 0, 0x00FF00));
  SetImage(10, id);
  SetImage(12, id + 7);  // an id the table does not hold
  edit.m_defaultStyle.flags |= StyleBold;
  Select(3, 14);  // "3456789 x abcd"
  ASSERT_EQ(edit.Copy(), 1);

  const StyledPasteBlock got = ReadBlock();
  EXPECT_EQ(std::wstring(got.m_text, got.m_length), L"3456789 x abcd");
  // Raw header and sizes.
  const std::vector<uint8_t>& b = block.bytes;
  EXPECT_EQ(std::memcmp(b.data(), "KXCE", 4), 0);
  EXPECT_EQ(b[12], 1);
  const uint32_t count = Get32(b, 4);
  ASSERT_EQ(count, 7u);  // [3,5), the gap [5,7), [7,9), the gap [9,15), [15,17); two images
  size_t at = 16, total = 0;
  std::vector<uint32_t> sizes;
  for (uint32_t k = 0; k < count; ++k) {
    sizes.push_back(Get32(b, at + 4));
    total += sizes.back();
    at += sizes.back();
  }
  EXPECT_EQ(Get32(b, 8), total);
  const std::wstring path = data.m_imageTable.GetImagePath(id);
  EXPECT_EQ(sizes[2], 38u + 2 * 11);  // "Courier New"
  EXPECT_EQ(sizes[5], 38u + 2 * path.size());
  EXPECT_EQ(sizes[6], 36u);

  struct Want {
    uint32_t start, length;
    StyleRecord style;
  } want[] = {
      {0, 2, MakeStyle(StyleItalic | StyleTextColor, 0, 0x0000FF)},
      {2, 2, MakeStyle(StyleBold)},
      {4, 2, MakeStyle(StyleFont | StyleSize, 14)},  // the name resolves on paste
      {6, 6, MakeStyle(StyleBold)},
      {12, 2, MakeStyle(StyleUnderline | StyleBackColor, 0, 0, 0x00FF00)},
  };
  ASSERT_EQ(got.m_items.size(), 6u);  // five styles, the image with a path
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(got.m_items[i].start, want[i].start) << i;
    EXPECT_EQ(got.m_items[i].length, want[i].length) << i;
    EXPECT_TRUE(got.m_items[i].style.Equals(want[i].style)) << i;
  }
  EXPECT_EQ(std::wstring(got.GetName(got.m_items[2])), L"Courier New");
  EXPECT_EQ(got.m_items[5].kind, StyledItemObject);
  EXPECT_EQ(got.m_items[5].start, 7u);
  EXPECT_EQ(std::wstring(got.GetName(got.m_items[5])), path);
  // The image the table does not know: its item has no path and its own id.
  EXPECT_EQ(Get32(b, at - 36 + 8), 9u);
  EXPECT_EQ(static_cast<int32_t>(Get32(b, at - 36 + 24)), id + 7);
}

// A NUL unit in the selection ends both texts; no item may count past it, or the block
// would not fit the text that travels with it.
TEST_F(CopyTest, ItemsStopWhereTheTextsStopAtANul) {
  std::wstring doc = L"bold";
  doc.push_back(0);
  doc += L"after";
  SetDoc(doc);
  SetStyle(0, 10, MakeStyle(StyleBold));
  SetStyle(6, 2, MakeStyle(StyleItalic));
  Select(1, 8);
  ASSERT_EQ(edit.Copy(), 1);
  const StyledPasteBlock got = ReadBlock();
  EXPECT_EQ(std::wstring(got.m_text, got.m_length), L"old");
  EXPECT_EQ(Get32(block.bytes, 4), 1u);
  ASSERT_EQ(got.m_items.size(), 1u);
  EXPECT_EQ(got.m_items[0].start, 0u);
  EXPECT_EQ(got.m_items[0].length, 3u);
  const ClipboardFormat ansi = ReadClipboardFormat(parent, CF_TEXT);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ansi.bytes.data())), "old");
  // A selection that begins with the NUL copies empty texts and no block.
  Select(4, 3);
  ASSERT_EQ(edit.Copy(), 1);
  EXPECT_FALSE(ReadClipboardFormat(parent, Styled()).present);
  EXPECT_EQ(WideText(ReadClipboardFormat(parent, CF_UNICODETEXT)), L"");
}

// A selection left beyond the end of the text is cut back to the text; the style walk used
// to loop for ever there with the clipboard open and the lock held. Run with a watchdog.
TEST_F(CopyTest, StaleSelectionIsCutBackToTheText) {
  SetDoc(L"0123456789");
  SetStyle(0, 10, MakeStyle(StyleBold));
  struct Case {
    uint32_t start, length;
    const wchar_t* text;  // null: nothing is placed
  } cases[] = {{6, 100, L"6789"}, {0, 0xFFFFFFFF, L"0123456789"}, {10, 5, nullptr}, {50, 5, nullptr}};
  for (const Case& c : cases) {
    MarkClipboard();
    Select(c.start, c.length);
    auto done = std::async(std::launch::async, [&] { return edit.Copy(); });
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "Copy of a stale selection does not return";
      std::_Exit(3);
    }
    EXPECT_EQ(done.get(), c.text ? 1 : 0) << c.start;
    if (c.text) {
      EXPECT_EQ(WideText(ReadClipboardFormat(parent, CF_UNICODETEXT)), c.text);
      const StyledPasteBlock got = ReadBlock();
      ASSERT_EQ(got.m_items.size(), 1u);
      EXPECT_EQ(got.m_items[0].length, got.m_length);
    } else {
      EXPECT_TRUE(ClipboardIsMarker()) << c.start;
    }
    EXPECT_EQ(edit.m_lock.TryLock(), 1);  // and the lock is free again
    edit.m_lock.Unlock();
  }
}

TEST_F(CopyTest, EmptySelectionOrTextLeavesTheClipboardAlone) {
  SetDoc(L"text");
  MarkClipboard();
  Select(2, 0);
  EXPECT_EQ(edit.Copy(), 0);
  EXPECT_TRUE(ClipboardIsMarker());
  SetDoc(L"");
  Select(0, 3);
  EXPECT_EQ(edit.Copy(), 0);
  EXPECT_TRUE(ClipboardIsMarker());
}

// Another thread holds the clipboard open: briefly, and Copy gets it on a later try; for
// long, and Copy gives up without touching the clipboard and with the lock free.
TEST_F(CopyTest, BusyClipboardIsTriedAgainThenGivenUp) {
  SetDoc(L"copy me");
  Select(0, 4);
  for (int holdMs : {30, 1500}) {
    MarkClipboard();
    std::promise<void> opened;
    std::thread holder([&] {
      // A window of the holder's own, as another program's would be.
      HWND own = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
      const BOOL ok = OpenClipboardWithin(own);
      opened.set_value();
      ::Sleep(holdMs);
      if (ok) ::CloseClipboard();
      ::DestroyWindow(own);
    });
    opened.get_future().wait();
    const DWORD t0 = ::GetTickCount();
    const int copied = edit.Copy();
    const DWORD took = ::GetTickCount() - t0;
    holder.join();
    if (holdMs < 100) {
      EXPECT_EQ(copied, 1);
      EXPECT_EQ(WideText(ReadClipboardFormat(parent, CF_UNICODETEXT)), L"copy");
    } else {
      EXPECT_EQ(copied, 0);
      EXPECT_LT(took, 1000u);  // gave up rather than waited for the holder
      EXPECT_TRUE(ClipboardIsMarker());
    }
    EXPECT_EQ(edit.m_lock.TryLock(), 1);
    edit.m_lock.Unlock();
  }
}

// Memory that the clipboard refuses (here: it is not open) is freed, not leaked.
TEST_F(CopyTest, RefusedClipboardMemoryIsFreed) {
  uint8_t* bytes = nullptr;
  HGLOBAL memory = AllocClipboardMemory(64, &bytes);
  ASSERT_TRUE(memory && bytes);
  EXPECT_EQ(bytes[63], 0);
  EXPECT_EQ(PlaceClipboardMemory(CF_TEXT, memory), 0);
  EXPECT_EQ(::GlobalFlags(memory), static_cast<UINT>(GMEM_INVALID_HANDLE));
}

}  // namespace

namespace {

// RTF goes on the clipboard with OptionCopyRtf for a selection of up to 10240 units, first
// of the formats; one unit more and only the others are placed.
TEST_F(CopyTest, RtfUpToTenThousandTwoHundredFortyUnits) {
  CEditColor rtfEdit;
  ASSERT_EQ(rtfEdit.Create(parent, rc, &data, 0x201 | OptionCopyRtf, 16, -1, 3000), 1);
  const std::wstring text(10241, L'a');
  rtfEdit.m_text.Insert(0, text.data(), static_cast<uint32_t>(text.size()));
  rtfEdit.m_nLength = static_cast<uint32_t>(text.size());
  for (uint32_t length : {10240u, 10241u}) {
    rtfEdit.m_nSelStart = 0;
    rtfEdit.m_nSelLength = length;
    ASSERT_EQ(rtfEdit.Copy(), 1);
    const ClipboardFormat rtf = ReadClipboardFormat(parent, rtfEdit.m_uRtfFormat);
    EXPECT_EQ(rtf.present, length == 10240u ? 1 : 0) << length;
    if (rtf.present) {
      const std::string bytes(reinterpret_cast<const char*>(rtf.bytes.data()));
      EXPECT_EQ(bytes.compare(0, 5, "{\\rtf"), 0);
      EXPECT_EQ(bytes.back(), '}');  // and the NUL after it ends the string
      EXPECT_EQ(ClipboardFormats(parent)[0], rtfEdit.m_uRtfFormat);
    }
    EXPECT_EQ(WideText(ReadClipboardFormat(parent, CF_UNICODETEXT)).size(), length);
  }
}

}  // namespace
