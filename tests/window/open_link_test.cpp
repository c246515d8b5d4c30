// The context menu, reading the registry, and what a link or an image path may be opened
// with: the rules as a table, quoting, composing the command line, and starts of the
// stub program registered in the test prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GlobalData.h"
#include "OpenLink.h"
#include "OpenStub.h"

#include <shellapi.h>

namespace {

// The zeroed buffer makes a failed lookup return an empty string, and a label longer than 127
// units comes back cut.
std::wstring MenuLabel(HMENU menu, int index) {
  wchar_t buf[128] = {};
  GetMenuStringW(menu, static_cast<UINT>(index), buf, 128, MF_BYPOSITION);
  return buf;
}

TEST(ContextMenu, ItemsLabelsAndIds) {
  CKxGlobalDataManage data;
  HMENU m = data.m_hContextMenu;
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(IsMenu(m));
  struct Item {
    UINT id;  // 0 for a separator
    const wchar_t* label;
  };
  const Item items[] = {{0xE12D, L"删除 (&D) Del"},     {0, nullptr},
                        {0xE12B, L"撤销 (&Z) Ctrl+Z"},  {0xE12C, L"重做 (&R) Ctrl+Shif+Z"},
                        {0, nullptr},                   {0xE122, L"复制 (&C) Ctrl+C"},
                        {0xE123, L"剪贴 (&T) Ctrl+X"},  {0xE125, L"粘贴 (&P) Ctrl+V"},
                        {0, nullptr},                   {0xE12A, L"全选 (&A) Ctrl+A"}};
  // Fatal on purpose: the loop below indexes both the menu and the ten-entry table with the same
  // i, so the counts must agree first.
  ASSERT_EQ(GetMenuItemCount(m), 10);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    MENUITEMINFOW mi = {};
    // GetMenuItemInfoW looks at cbSize to learn which layout of the structure it was given, so it
    // has to be set before the call.
    mi.cbSize = sizeof(mi);
    mi.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE;
    ASSERT_TRUE(GetMenuItemInfoW(m, static_cast<UINT>(i), TRUE, &mi));
    if (!items[i].id) {
      EXPECT_TRUE(mi.fType & MFT_SEPARATOR);
      // A separator's table entry has a null label, which must not reach the string comparison
      // below.
      continue;
    }
    EXPECT_FALSE(mi.fType & MFT_SEPARATOR);
    EXPECT_EQ(mi.wID, items[i].id);
    EXPECT_EQ(MenuLabel(m, i), items[i].label);
    EXPECT_FALSE(mi.fState & MFS_GRAYED);
  }
}

TEST(ContextMenu, DestroyedWithTheSharedData) {
  // Declared outside the inner scope so that the handle value outlives the object that owned the
  // menu; IsMenu can be asked about a handle that is no longer valid.
  HMENU m;
  {
    CKxGlobalDataManage data;
    m = data.m_hContextMenu;
    ASSERT_TRUE(IsMenu(m));
  }
  EXPECT_FALSE(IsMenu(m));
}

// Sets the default value of `subkey` under `root`, creating the key; 0 or the error.
LONG SetRegDefault(HKEY root, const std::wstring& subkey, DWORD type, const std::wstring& value, bool withNul = true) {
  HKEY k;
  LONG rc = RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr);
  if (rc) return rc;
  DWORD bytes = static_cast<DWORD>((value.size() + (withNul ? 1 : 0)) * sizeof(wchar_t));
  rc = RegSetValueExW(k, nullptr, 0, type, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
  RegCloseKey(k);
  return rc;
}

// A key of our own under HKEY_CURRENT_USER, removed afterwards.
class RegistryTest : public ::testing::Test {
 protected:
  const wchar_t* kKey = L"Software\\KxOpenLinkTest";
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }
  void SetDefault(DWORD type, const std::wstring& value, bool withNul = true) {
    ASSERT_EQ(SetRegDefault(HKEY_CURRENT_USER, kKey, type, value, withNul), 0);
  }
};

TEST_F(RegistryTest, ReadsWithALengthAndAlwaysTerminates) {
  KxChar out[RegValueUnits + 4];
  const KxChar sentinel = 0x7777;
  auto reset = [&] {
    for (auto& c : out) c = sentinel;
  };

  reset();
  EXPECT_NE(ReadRegDefault(kKey, HKEY_CURRENT_USER, out), 0) << "missing key";
  EXPECT_EQ(out[0], sentinel);

  // The longest value that fits: 129 units and the NUL; also when stored without its NUL.
  for (bool nul : {true, false}) {
    SCOPED_TRACE(nul);
    std::wstring v(RegValueUnits - 1, L'x');
    v[0] = L'"';
    SetDefault(REG_SZ, v, nul);
    reset();
    ASSERT_EQ(ReadRegDefault(kKey, HKEY_CURRENT_USER, out), 0);
    EXPECT_EQ(std::wstring(out), v);
    EXPECT_EQ(out[RegValueUnits], sentinel) << "wrote past the buffer";
  }

  // One unit more does not fit, with or without a stored NUL: refused, out untouched.
  for (bool nul : {true, false}) {
    SCOPED_TRACE(nul);
    SetDefault(REG_SZ, std::wstring(RegValueUnits, L'y'), nul);
    reset();
    EXPECT_NE(ReadRegDefault(kKey, HKEY_CURRENT_USER, out), 0);
    EXPECT_EQ(out[0], sentinel);
    EXPECT_EQ(out[RegValueUnits], sentinel);
  }

  SetDefault(REG_DWORD, L"ab");
  reset();
  EXPECT_NE(ReadRegDefault(kKey, HKEY_CURRENT_USER, out), 0) << "another type";
  EXPECT_EQ(out[0], sentinel);

  SetDefault(REG_SZ, L"");
  reset();
  EXPECT_EQ(ReadRegDefault(kKey, HKEY_CURRENT_USER, out), 0);
  EXPECT_EQ(out[0], 0);
}

// A value stored as REG_EXPAND_SZ comes with its variables expanded, and the expanded
// text must fit the buffer as a stored one must: 129 units and the NUL.
TEST_F(RegistryTest, ExpandsAnExpandableValueWithinTheSameBound) {
  KxChar out[RegValueUnits + 4];
  const KxChar sentinel = 0x7777;
  auto reset = [&] {
    for (auto& c : out) c = sentinel;
  };
  wchar_t root[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"SystemRoot", root, MAX_PATH);
  ASSERT_GT(n, 0u);
  ASSERT_LT(n, 64u);
  SetDefault(REG_EXPAND_SZ, L"%SystemRoot%\\x.exe \"%1\"");
  reset();
  ASSERT_EQ(ReadRegDefault(kKey, HKEY_CURRENT_USER, out), 0);
  EXPECT_EQ(std::wstring(out), std::wstring(root) + L"\\x.exe \"%1\"");
  // A variable that is not set stays as it stands.
  SetDefault(REG_EXPAND_SZ, L"%KX_NOT_SET_ANYWHERE%\\y.exe");
  reset();
  ASSERT_EQ(ReadRegDefault(kKey, HKEY_CURRENT_USER, out), 0);
  EXPECT_EQ(std::wstring(out), L"%KX_NOT_SET_ANYWHERE%\\y.exe");
  // Short as stored, long once expanded: the longest that fits, then one unit more.
  const std::wstring fits(RegValueUnits - 1 - 2, L'v');
  SetEnvironmentVariableW(L"KX_EXPAND_TEST", fits.c_str());
  SetDefault(REG_EXPAND_SZ, L"a%KX_EXPAND_TEST%b");
  reset();
  ASSERT_EQ(ReadRegDefault(kKey, HKEY_CURRENT_USER, out), 0);
  EXPECT_EQ(std::wstring(out), L"a" + fits + L"b");
  EXPECT_EQ(out[RegValueUnits], sentinel) << "wrote past the buffer";
  SetEnvironmentVariableW(L"KX_EXPAND_TEST", (fits + L"v").c_str());
  reset();
  EXPECT_NE(ReadRegDefault(kKey, HKEY_CURRENT_USER, out), 0);
  EXPECT_EQ(out[0], sentinel);
  EXPECT_EQ(out[RegValueUnits], sentinel);
  SetEnvironmentVariableW(L"KX_EXPAND_TEST", nullptr);
}

// What a link may be opened as (nullptr: refused), and whether it then fits a command line.
struct LinkCase {
  std::wstring text;
  // Borrowed, not owned: it must point at a literal or at a string that outlives the returned
  // table.
  const wchar_t* expected;
  bool fits;
};

// The long strings are static because the returned cases keep pointers into them. spacesEncoded is
// assigned afresh on each call, so a second call does not append another 200 blanks.
std::vector<LinkCase> HostileLinks() {
  // The prefix is 19 units, so this URL is 600 long and cannot fit 520; fitsUrl is 419. The URL of
  // blanks is only 219 as text but 19 + 200 * 3 = 619 once encoded.
  static const std::wstring longUrl = L"http://example.com/" + std::wstring(600 - 19, L'a');
  static const std::wstring fitsUrl = L"http://example.com/" + std::wstring(400, L'b');
  // Short enough as text, too long once its blanks are encoded.
  static const std::wstring spaces = L"http://example.com/" + std::wstring(200, L' ');
  static std::wstring spacesEncoded;
  spacesEncoded = L"http://example.com/";
  for (int i = 0; i < 200; ++i) spacesEncoded += L"%20";
  // A percent sign survives only before two hex digits: %41 stays, while %zz becomes %25zz.
  // Backslashes are encoded in web links but turned into slashes in file links, which must name a
  // path on a drive. Other characters go out as UTF-8 bytes, so U+00FC gives %C3%BC; half a
  // surrogate pair has no such form and is refused, like control characters.
  return {
      {L"http://example.com/a b", L"http://example.com/a%20b", true},
      {L"http://example.com/\"&calc&\"", L"http://example.com/%22&calc&%22", true},
      {L"http://x.org/a|b^c%d<e>f`g{h}", L"http://x.org/a%7Cb%5Ec%25d%3Ce%3Ef%60g%7Bh%7D", true},
      {L"http://x.org/it's", L"http://x.org/it%27s", true},
      {L"http://x.org/%41%2f%zz%", L"http://x.org/%41%2f%25zz%25", true},
      {L"http://x.org/?q=1&r=2#top", L"http://x.org/?q=1&r=2#top", true},
      {L"HTTPS://X.org/Y", L"https://X.org/Y", true},
      {L"https://x.org/\\\\server\\share", L"https://x.org/%5C%5Cserver%5Cshare", true},
      {L"www.example.com/\u00FC\u4E2D\U0001F600", L"http://www.example.com/%C3%BC%E4%B8%AD%F0%9F%98%80", true},
      {L"file://C:/dir/pic.bmp", L"file:///C:/dir/pic.bmp", true},
      {L"file:///c:\\dir\\a b.htm", L"file:///c:/dir/a%20b.htm", true},
      {fitsUrl, fitsUrl.c_str(), true},
      {longUrl, longUrl.c_str(), false},
      {spaces, spacesEncoded.c_str(), false},
      {L"file://\\\\host\\share\\x.htm", nullptr, false},
      {L"file:////host/share/x.htm", nullptr, false},
      {L"file://host/share/x.htm", nullptr, false},
      {L"file:///\\\\?\\C:\\x.htm", nullptr, false},
      {L"file://\\\\.\\pipe\\x", nullptr, false},
      {L"file:///C:", nullptr, false},
      {L"http:////host/x", nullptr, false},
      {L"http://\\\\host\\x", nullptr, false},
      {L"javascript:alert(1)", nullptr, false},
      {L"mailto:a@b.org", nullptr, false},
      {L"\"http://x.org\" & calc", nullptr, false},
      {L"ftp://x.org/", nullptr, false},
      {L"http://", nullptr, false},
      {L"www.", nullptr, false},
      {L"http://x.org/a\nb", nullptr, false},
      {L"http://x.org/a\tb", nullptr, false},
      {L"http://x.org/\x01", nullptr, false},
      {L"http://x.org/\x7f", nullptr, false},
      {L"http://x.org/\x85", nullptr, false},
      {std::wstring(L"http://x.org/a") + wchar_t(0xD800), nullptr, false},
      {std::wstring(L"http://x.org/") + wchar_t(0xDC00) + L"a", nullptr, false},
  };
}

// Cut to 60 units and escaped, so that the 600-unit URL and the control characters stay readable
// in a failure message.
std::string Shown(const std::wstring& w) { return StubEscaped(w.substr(0, 60)); }

TEST(OpenLinkRules, LinksAsATable) {
  for (const LinkCase& c : HostileLinks()) {
    SCOPED_TRACE(Shown(c.text));
    // Starts non-empty so that a refusal has to clear it.
    std::wstring out = L"stale";
    int ok = PrepareLinkForOpening(c.text.data(), c.text.size(), out);
    // The verdict follows expected, not fits: an overlong link still passes these rules and is
    // turned down only when a command line is built from it.
    EXPECT_EQ(ok, c.expected ? 1 : 0);
    EXPECT_EQ(out, c.expected ? std::wstring(c.expected) : std::wstring());
  }
}

TEST(OpenLinkRules, ImagePaths) {
  struct Case {
    const wchar_t* path;
    int ok;
  };
  // Accepted paths start with a drive letter, a colon and a separator of either kind, and come
  // back unchanged. C:a.bmp is refused because it depends on the drive's current directory.
  const Case cases[] = {
      {L"C:\\images\\a b.bmp", 1},      {L"d:/x/y.png", 1},
      {L"C:\\\u4E2D\U0001F600.gif", 1}, {L"Res:\\\\name\\type", 0},
      {L"\\\\host\\share\\a.bmp", 0},   {L"//host/share/a.bmp", 0},
      {L"\\\\?\\C:\\a.bmp", 0},         {L"\\\\.\\PhysicalDrive0", 0},
      {L"a.bmp", 0},                    {L"C:a.bmp", 0},
      {L"\\a.bmp", 0},                  {L"C:\\a\"b.bmp", 0},
      {L"C:\\a\nb.bmp", 0},             {L"C:\\a|b.bmp", 0},
      {L"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.path).size()));
    std::wstring out;
    EXPECT_EQ(PrepareImagePathForOpening(c.path, out), c.ok);
    EXPECT_EQ(out, c.ok ? std::wstring(c.path) : std::wstring());
  }
  std::wstring out;
  EXPECT_EQ(PrepareImagePathForOpening(nullptr, out), 0);
}

TEST(OpenLinkRules, QuotedArgumentComesBackWhole) {
  const std::wstring args[] = {L"plain",       L"a b",          L"\"",          L"a\"b",  L"a\\\"b",
                               L"trail\\",     L"trail\\\\",    L"\\\\host\\x", L"",      L"& | ^ % < >",
                               L"\\\"\\\\\"",  L"\u4E2D \U0001F600"};
  for (const std::wstring& a : args) {
    std::wstring line = L"prog.exe ";
    AppendQuotedArgument(line, a);
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(line.c_str(), &argc);
    ASSERT_NE(argv, nullptr);
    EXPECT_EQ(argc, 2) << std::string(line.begin(), line.end());
    if (argc == 2) {
      EXPECT_EQ(std::wstring(argv[1]), a);
    }
    // The array and its strings are one block, so a single LocalFree releases both.
    LocalFree(argv);
  }
}

TEST(OpenLinkRules, ComposesTheCommandLine) {
  struct Case {
    const wchar_t* command;
    const wchar_t* line;  // nullptr: refused
    const wchar_t* program;
  };
  // A quoted "%1" is preferred and whatever follows it is dropped, so -tail disappears; an
  // unquoted %1 before it stays as literal text. With no placeholder the argument goes at the end,
  // after one blank. Refused are a placeholder as the program, the command interpreter and batch
  // files in either case, an unclosed quote and a blank command.
  const Case cases[] = {
      {L"\"C:\\p q\\b.exe\" \"%1\"", L"\"C:\\p q\\b.exe\" \"ARG\"", L"C:\\p q\\b.exe"},
      {L"\"C:\\b.exe\" -new \"%1\" -tail", L"\"C:\\b.exe\" -new \"ARG\"", L"C:\\b.exe"},
      {L"C:\\b.exe %1", L"C:\\b.exe \"ARG\"", L"C:\\b.exe"},
      {L"C:\\b.exe %1 \"%1\"", L"C:\\b.exe %1 \"ARG\"", L"C:\\b.exe"},
      {L"C:\\b.exe", L"C:\\b.exe \"ARG\"", L"C:\\b.exe"},
      {L"C:\\b.exe -x ", L"C:\\b.exe -x \"ARG\"", L"C:\\b.exe"},
      {L"  viewer.exe %1", L"  viewer.exe \"ARG\"", L"viewer.exe"},
      {L"\"%1\" %*", nullptr, nullptr},
      {L"%1", nullptr, nullptr},
      {L"C:\\windows\\system32\\cmd.exe /c start \"%1\"", nullptr, nullptr},
      {L"CMD /c %1", nullptr, nullptr},
      {L"\"C:\\x\\open.bat\" \"%1\"", nullptr, nullptr},
      {L"C:\\x\\open.CMD %1", nullptr, nullptr},
      {L"\"C:\\unclosed %1", nullptr, nullptr},
      {L"", nullptr, nullptr},
      {L"   ", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.command, c.command + wcslen(c.command))));
    std::wstring line = L"stale", program = L"stale";
    int ok = ComposeOpenCommand(c.command, L"ARG", line, program);
    EXPECT_EQ(ok, c.line ? 1 : 0);
    if (c.line) {
      EXPECT_EQ(line, c.line);
      EXPECT_EQ(program, c.program);
    } else {
      EXPECT_TRUE(line.empty());
    }
  }
  // The command line with its NUL fits 520 units exactly, one more is refused.
  std::wstring cmd = L"C:\\b.exe ";
  std::wstring line, program;
  // 520 - 1 for the NUL - 9 for the command - 2 for the quotes leaves 508 units.
  std::wstring arg(CommandLineUnits - 1 - cmd.size() - 2, L'z');
  EXPECT_EQ(ComposeOpenCommand(cmd.c_str(), arg, line, program), 1);
  EXPECT_EQ(line.size() + 1, CommandLineUnits);
  arg += L'z';
  EXPECT_EQ(ComposeOpenCommand(cmd.c_str(), arg, line, program), 0);
  // Backslashes before the closing quote are doubled and count against the buffer.
  arg = std::wstring(CommandLineUnits - 1 - cmd.size() - 2 - 1, L'z') + L"\\";
  // The argument is again 508 units, but its final backslash is written twice, which makes 521
  // with the NUL.
  EXPECT_EQ(ComposeOpenCommand(cmd.c_str(), arg, line, program), 0);
}

// The stub started once, with `arg` (as its log writes it) as its one argument.
void ExpectOneStubRun(StubLog& log, const std::string& arg) {
  std::vector<StubRun> runs = log.WaitFor(1);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].argc, 2);
  ASSERT_EQ(runs[0].args.size(), 1u);
  EXPECT_EQ(runs[0].args[0], arg);
  EXPECT_NE(runs[0].commandLine.find("kx-open-stub.exe"), std::string::npos);
}

// Starts of the stub through the prefix's registration.
class OpenStubTest : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body, so no link is opened unless the stub is registered
  // to receive it.
  void SetUp() override {
    ASSERT_TRUE(StubIsRegistered()) << "the test prefix must send .htm and .bmp to the stub (kx_prepare_prefix)";
    ASSERT_TRUE(InstallOpenStub());
  }
};

TEST_F(OpenStubTest, HostileLinksStartOnlyTheStubWithOneArgument) {
  StubLog log;
  std::vector<std::string> expected;
  for (const LinkCase& c : HostileLinks()) {
    SCOPED_TRACE(Shown(c.text));
    // Refusal by the rules and refusal for length give the same result here, so fits alone
    // decides.
    EXPECT_EQ(OpenWithAssociatedProgram(L".htm", c.text.c_str()), c.fits ? OpenStarted : OpenRefused);
    if (c.fits) expected.push_back(StubEscaped(c.expected));
  }
  std::vector<StubRun> runs = log.WaitFor(expected.size());
  ASSERT_EQ(runs.size(), expected.size());
  // The starts may finish out of order; every expected argument arrives once, alone.
  std::vector<std::string> got;
  for (const StubRun& run : runs) {
    // argc counts the program name as well, while args holds only what follows it.
    EXPECT_EQ(run.argc, 2) << run.commandLine;
    ASSERT_EQ(run.args.size(), 1u) << run.commandLine;
    got.push_back(run.args[0]);
  }
  std::sort(got.begin(), got.end());
  std::sort(expected.begin(), expected.end());
  // Sorted lists compare equal only if each argument occurs equally often in both, so a lost or
  // repeated start shows up.
  EXPECT_EQ(got, expected);
}

TEST_F(OpenStubTest, ImagePathsAndRefusals) {
  StubLog log;
  EXPECT_EQ(OpenWithAssociatedProgram(L".bmp", L"C:\\pictures\\a b & c.bmp"), OpenStarted);
  EXPECT_EQ(OpenWithAssociatedProgram(L".bmp", L"Res:\\\\name\\type"), OpenRefused);
  EXPECT_EQ(OpenWithAssociatedProgram(L".bmp", L"\\\\host\\share\\a.bmp"), OpenRefused);
  EXPECT_EQ(OpenWithAssociatedProgram(L".bmp", L"//host/share/a.bmp"), OpenRefused);
  // An extension that nothing is registered for opens nothing.
  EXPECT_EQ(OpenWithAssociatedProgram(L".kx-nothing", L"C:\\a.kx-nothing"), OpenRefused);
  ExpectOneStubRun(log, "C:\\\\pictures\\\\a b & c.bmp");
}

// A file class whose open command is stored as REG_EXPAND_SZ, naming the stub through an
// environment variable, as Windows stores many ("%SystemRoot%\\System32\\..."): the
// expanded command starts the stub, and every refusal applies to the expanded command.
// The extension and class are this test's own, in the test prefix, removed afterwards.
class ExpandedCommandTest : public OpenStubTest {
 protected:
  const wchar_t* kExtension = L".kx-expand-test";
  const wchar_t* kClass = L"KxExpandTestFile";
  void SetUp() override {
    OpenStubTest::SetUp();
    ASSERT_EQ(SetRegDefault(HKEY_CLASSES_ROOT, kExtension, REG_SZ, kClass), 0);
    wchar_t win[MAX_PATH];
    const UINT w = GetWindowsDirectoryW(win, MAX_PATH);
    ASSERT_TRUE(w > 0 && w < MAX_PATH);
    SetEnvironmentVariableW(L"KX_STUB_HOME", win);
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kExtension);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kClass);
    for (const wchar_t* v : {L"KX_STUB_HOME", L"KX_STUB_PROGRAM"}) SetEnvironmentVariableW(v, nullptr);
  }
  LONG SetCommand(const std::wstring& command) {
    return SetRegDefault(HKEY_CLASSES_ROOT, std::wstring(kClass) + L"\\shell\\open\\command", REG_EXPAND_SZ, command);
  }
};

TEST_F(ExpandedCommandTest, StartsTheStubNamedThroughAVariable) {
  StubLog log;
  ASSERT_EQ(SetCommand(L"\"%KX_STUB_HOME%\\kx-open-stub.exe\" \"%1\""), 0);
  EXPECT_EQ(OpenWithAssociatedProgram(kExtension, L"C:\\pictures\\a b.bmp"), OpenStarted);
  ExpectOneStubRun(log, "C:\\\\pictures\\\\a b.bmp");
}

TEST_F(ExpandedCommandTest, RefusalsApplyToTheExpandedCommand) {
  StubLog log;
  struct Case {
    const wchar_t* command;   // stored as REG_EXPAND_SZ
    std::wstring program;     // the value of KX_STUB_PROGRAM
    std::wstring argument;
  } cases[] = {
      // A command interpreter and a batch file, named through the variable.
      {L"%KX_STUB_PROGRAM% /c start \"%1\"", L"C:\\windows\\system32\\cmd.exe", L"C:\\a.bmp"},
      {L"\"%KX_STUB_PROGRAM%\" \"%1\"", L"C:\\x\\open.bat", L"C:\\a.bmp"},
      {L"%KX_STUB_PROGRAM% %1", L"C:\\x\\OPEN.CMD", L"C:\\a.bmp"},
      // The placeholder inside the program's name once expanded.
      {L"%KX_STUB_PROGRAM%", L"C:\\x\\%1.exe", L"C:\\a.bmp"},
      // Longer than the registry buffer once expanded.
      {L"\"%KX_STUB_PROGRAM%\" \"%1\"", L"C:\\" + std::wstring(RegValueUnits, L'd') + L"\\kx-open-stub.exe",
       L"C:\\a.bmp"},
      // The stub itself, with an argument that makes the command line pass 520 units.
      {L"\"%KX_STUB_HOME%\\kx-open-stub.exe\" \"%1\"", L"", L"C:\\" + std::wstring(CommandLineUnits - 20, L'p') + L".bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(StubEscaped(c.command) + " with " + StubEscaped(c.program.substr(0, 40)));
    ASSERT_EQ(SetCommand(c.command), 0);
    SetEnvironmentVariableW(L"KX_STUB_PROGRAM", c.program.empty() ? nullptr : c.program.c_str());
    EXPECT_EQ(OpenWithAssociatedProgram(kExtension, c.argument.c_str()), OpenRefused);
  }
  EXPECT_TRUE(log.WaitFor(1, 500).empty()) << "nothing was started";
}

}  // namespace
