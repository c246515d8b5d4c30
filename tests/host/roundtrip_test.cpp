// SingTest's random edits on the window thread, redone to the end of the history; then
// undo as far as the history goes and redo all of it: the document returns exactly, and stays consistent on the way.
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
    for (int i = 0; i < 140; ++i) e.Undo();
    ExpectConsistent(e, table, "undone");
    for (int i = 0; i < 140; ++i) e.Redo();
    ExpectConsistent(e, table, "redone");
    EXPECT_TRUE(Snapshot(e, table) == end) << "seed " << s << " ops " << ops;
  }
}

}  // namespace
