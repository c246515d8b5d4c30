// Copy in this program, paste in a second program under the same Wine server: the test
// program runs itself again with one hidden test that pastes into a control of its own and
// writes what it got (every unit with its resolved style and its image's path) to a file.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "ClipboardFixture.h"
#include "ProcessJob.h"

namespace {

const wchar_t kPeerOut[] = L"KX_CLIPBOARD_PEER_OUT";

// Every unit of [start, start + length) with its style (the face by name, as another
// program's table numbers faces differently) and its object (an image by its path).
std::string DescribeAcrossPrograms(CEditColor& e, CKxGlobalDataManage& d, uint32_t start, uint32_t length) {
  std::ostringstream out;
  std::vector<KxChar> text(length + 1, 0);
  e.m_text.GetText(start, text.data(), length);
  for (uint32_t i = 0; i < length; ++i) {
    StyleRecord s;
    s.Zero();
    e.m_styleRuns.GetStyleAt(start + i, &s, nullptr, nullptr);
    uint32_t font = 0;
    std::wstring faceName;
    if (s.GetFontIndex(&font)) {
      KxChar face[32];
      d.m_fontNames.GetName(font, face);
      faceName = face;
    }
    s.fontHigh = s.fontLow = 0;
    int32_t kind = 0, value = 0;
    e.m_objectRuns.GetKindAndValueAt(start + i, &kind, &value, nullptr, nullptr);
    const KxChar* path = kind == ObjectImage ? d.m_imageTable.GetImagePath(value) : nullptr;
    out << std::hex << static_cast<unsigned>(text[i]) << ' ';
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&s);
    for (size_t k = 0; k < sizeof(s); ++k) out << static_cast<unsigned>(b[k]) << ',';
    out << ' ' << kind << ' ';
    for (wchar_t c : faceName) out << static_cast<unsigned>(c) << '.';
    out << ' ';
    for (const KxChar* p = path; p && *p; ++p) out << static_cast<unsigned>(*p) << '.';
    out << '\n';
  }
  return out.str();
}

class ClipboardProcessTest : public ClipboardTest {};

// The peer: pastes into a fresh control, writes the description, then one Undo must leave
// the control empty. It is no test of its own (disabled, and not listed to CTest): it
// pastes what SecondProgramPastesWhatThisOneCopied has just copied, in a second process,
// and only that case runs it.
TEST_F(ClipboardProcessTest, DISABLED_PeerPastesAndDescribes) {
  wchar_t outPath[MAX_PATH] = {0};
  ASSERT_GT(::GetEnvironmentVariableW(kPeerOut, outPath, MAX_PATH), 0u);
  edit.Paste();
  std::string description = DescribeAcrossPrograms(edit, data, 0, edit.m_nLength);
  edit.Undo();
  description += edit.m_nLength == 0 && edit.m_styleRuns.GetRunCount() == 0 && edit.m_objectRuns.GetRunCount() == 0
                     ? "undone\n"
                     : "not undone\n";
  std::ofstream f(outPath, std::ios::binary);
  f << description;
}

TEST_F(ClipboardProcessTest, SecondProgramPastesWhatThisOneCopied) {
  const int image = FixtureImage();
  ASSERT_GE(image, 0);
  const uint32_t face = data.m_fontNames.FindOrAdd(L"Courier New");
  SetDoc(L"Across  two programs, styled.");
  SetStyle(0, 6, MakeStyle(StyleBold | StyleTextColor, 0, 0x0000C0));
  SetStyle(8, 3, MakeStyle(StyleFont | StyleSize | StyleItalic, 20, 0, 0, face));
  SetStyle(12, 8, MakeStyle(StyleUnderline | StyleBackColor | StyleStrikeOut, 0, 0, 0x00FFFF));
  SetImage(7, image);
  Select(0, 29);
  ASSERT_EQ(edit.Copy(), 1);
  const std::string want = DescribeAcrossPrograms(edit, data, 0, 29) + "undone\n";

  wchar_t exe[MAX_PATH], dir[MAX_PATH];
  ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
  ::GetTempPathW(MAX_PATH, dir);
  const std::wstring out = std::wstring(dir) + L"kx_clip_peer_" + std::to_wstring(::GetCurrentProcessId()) + L".txt";
  ::DeleteFileW(out.c_str());
  ::SetEnvironmentVariableW(kPeerOut, out.c_str());
  std::wstring cmd = L"\"" + std::wstring(exe) +
                     L"\" --gtest_also_run_disabled_tests --gtest_filter=ClipboardProcessTest.DISABLED_PeerPastesAndDescribes";
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  ProcessJob job;
  ASSERT_TRUE(::CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  ::SetEnvironmentVariableW(kPeerOut, nullptr);
  EXPECT_EQ(job.Add(pi.hProcess), 1);
  // The peer pumps nothing of ours; one that hangs is ended well within this case's
  // watchdog.
  const DWORD waited = ::WaitForSingleObject(pi.hProcess, 30000);
  if (waited != WAIT_OBJECT_0) ::TerminateProcess(pi.hProcess, 9);
  DWORD code = 1;
  ::GetExitCodeProcess(pi.hProcess, &code);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  ASSERT_EQ(waited, WAIT_OBJECT_0) << "the second program did not finish";
  EXPECT_EQ(code, 0u);
  std::ifstream f(out.c_str(), std::ios::binary);
  std::stringstream got;
  got << f.rdbuf();
  f.close();
  ::DeleteFileW(out.c_str());
  EXPECT_EQ(got.str(), want);
}

}  // namespace
