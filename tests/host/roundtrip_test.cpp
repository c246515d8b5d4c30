// SingTest's random edits on the window thread, redone to the end of the history; then
// undo as far as the history goes and redo all of it: the document returns exactly, and
// stays consistent on the way. The edits paste what the test copied first (styled text
// with images).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "DocumentChecks.h"
#include "HostFixture.h"
#include "StressTest.h"
#include "TempFiles.h"

namespace {

TEST_F(HostTest, SingTestEditsUndoAndRedoRoundTrip) {
  Create();
  TempFolder dir;
  std::wstring seed;
  for (int i = 0; i < 12; ++i) seed += L"seed line " + std::to_wstring(i) + L" www.example.com\r\n";
  const std::wstring file = dir.Write(L"seed.txt", Utf16File(seed));
  CEditColor& e = dlg->m_editColor;
  ASSERT_NO_FATAL_FAILURE(CopyPieceWithImages(file, dir));
  size_t images = 0;  // at the ends of the rounds: the pastes brought images
  for (unsigned s = 1; s <= 12; ++s) {
    e.OpenTextFile(file.c_str(), -1, 0);
    std::srand(s);
    std::string ops;
    for (int i = 0; i < 60; ++i) {
      CString text;
      ops += std::to_string(RandomEdit(e, text, EditFromSingTest)) + " ";
    }
    // An undo among the edits leaves steps to redo: the round trip starts at the end of
    // the history.
    for (int i = 0; i < 140; ++i) e.Redo();
    StyleTable& table = dlg->m_globalData.m_styleTable;
    const Document end = Snapshot(e, table);
    images += end.objects.size();
    for (int i = 0; i < 140; ++i) e.Undo();
    ExpectConsistent(e, table, "undone");
    for (int i = 0; i < 140; ++i) e.Redo();
    ExpectConsistent(e, table, "redone");
    EXPECT_TRUE(Snapshot(e, table) == end) << "seed " << s << " ops " << ops;
  }
  EXPECT_GT(images, 0u);
}

// A deletion from an image's start leaves an empty object run that only the next object
// edit removes; an undo and redo on the way removes it where the replay of the whole
// history keeps it. The images come back where they stood either way.
TEST_F(HostTest, DeletedImagesComeBackThroughUndoAndRedo) {
  Create();
  TempFolder dir;
  const std::wstring file = dir.Write(L"seed.txt", Utf16File(L"abcdefghij"));
  const std::wstring image = dir.Write(L"seed.bmp", BmpFile(12, 9));
  CEditColor& e = dlg->m_editColor;
  e.OpenTextFile(file.c_str(), -1, 0);
  const int id = dlg->m_globalData.m_imageTable.AddImage(image.c_str());
  for (uint32_t at : {2u, 6u}) {
    e.SetSelection(at, 0, 0);
    ASSERT_EQ(e.InsertImage(id), 1);
  }
  StyleTable& table = dlg->m_globalData.m_styleTable;
  const Document start = Snapshot(e, table);
  ASSERT_EQ(start.objects.size(), 2u);
  e.SetSelection(2, 2, 0);  // the first image and the unit after it
  e.Delete(true, true);
  e.SetSelection(3, 3, 0);  // the second image inside
  e.Delete(true, true);
  e.Undo();
  e.Redo();
  const Document end = Snapshot(e, table);
  EXPECT_TRUE(end.objects.empty());
  e.Undo();
  e.Undo();
  ExpectConsistent(e, table, "undone");
  EXPECT_TRUE(Snapshot(e, table) == start);
  e.Redo();
  e.Redo();
  ExpectConsistent(e, table, "redone");
  EXPECT_TRUE(Snapshot(e, table) == end);
}

}  // namespace
