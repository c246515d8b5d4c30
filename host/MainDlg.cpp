// CMainDlg and Run.
#include "MainDlg.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "StressTest.h"
#include "TextFile.h"

// Runs the main dialog around the edit control: start-up and message loop, the button handlers,
// and a background thread that keeps editing the same document. Run owns the dialog, and
// OnInitDialog creates the control and registers every child with the anchors below. Handlers that
// act on the selection hold the control's lock from reading it to using it, because the test
// thread may change it at any moment. That thread runs while m_bTestRunning is set; m_testThreads
// owns the thread handles, and m_hTestThread merely repeats the current one. The dialog must stay
// alive until the last thread has ended.
const LayoutAnchor kMainDlgAnchors[15] = {
    {kLayoutEditControl, {0, 0}, {200, 200}},
    {IDC_RTFPANE, {0, 200}, {200, 256}},
    {IDC_OPENFILE, {200, 0}, {256, 10}},
    {IDOK, {200, 50}, {256, 60}},
    {IDC_SETFONTSIZE, {200, 60}, {256, 70}},
    {IDC_SETURL, {200, 70}, {256, 80}},
    {IDC_INSERTIMAGE, {200, 80}, {256, 90}},
    {IDC_TESTTHREAD, {200, 120}, {256, 130}},
    {IDC_STOP, {200, 130}, {256, 140}},
    {ID_APP_ABOUT, {200, 180}, {256, 190}},
    {IDC_SINGTEST, {200, 200}, {256, 210}},
    {IDC_OPENRTF, {200, 210}, {256, 220}},
    {IDC_GETRTF, {200, 220}, {256, 230}},
    {IDC_SETRTF, {200, 230}, {256, 240}},
    {IDCANCEL, {200, 240}, {256, 250}},
};

// "所有文件" (all files) with the pattern of each button.
const wchar_t kTextFileFilter[] = L"\x6240\x6709\x6587\x4EF6\0*.txt;\0";
// The written \0 ends the pattern and the literal's own terminator ends the whole list, which the
// file dialog needs to find its end.
const wchar_t kRtfFileFilter[] = L"\x6240\x6709\x6587\x4EF6\0*.rtf;\0";
const wchar_t kImageFileFilter[] = L"\x6240\x6709\x6587\x4EF6\0*.*\0";

const wchar_t kFileTooLargeText[] = L"The file is too large to open.";

// Handles both forms a multi-select dialog returns. One file is a full path: "C:\dir\b.txt" splits
// at index 6 into "C:\dir" and "b.txt". Several files are the folder, a null, then the names, of
// which the first is taken. The result is empty when no file name can be found.
CString PathFromFileDialogBuffer(const wchar_t* buffer, int capacity) {
  if (!buffer || capacity <= 0) return CString();
  int first = static_cast<int>(wcsnlen(buffer, static_cast<size_t>(capacity)));
  // A length equal to the capacity means that no terminator was found.
  if (first == 0 || first >= capacity) return CString();
  const wchar_t* second = buffer + first + 1;
  // If the first string ends in the last element, the limit here is 0 and nothing past the buffer
  // is read.
  int secondLength = static_cast<int>(wcsnlen(second, static_cast<size_t>(capacity - first - 1)));
  if (first + 1 + secondLength >= capacity) secondLength = 0;  // not terminated inside the buffer
  CString folder, name;
  if (secondLength == 0) {
    int slash = first - 1;
    while (slash >= 0 && buffer[slash] != L'\\') --slash;
    if (slash < 0) return CString();
    folder = CString(buffer, slash);
    name = CString(buffer + slash + 1, first - slash - 1);
  } else {
    folder = CString(buffer, first);
    name = CString(second, secondLength);
  }
  if (name.IsEmpty()) return CString();
  CString path = folder;
  path += L"\\";
  path += name;
  return path;
}

int ReadAnsiFileText(const wchar_t* path, CString& out) {
  out.Empty();
  SimpleFile file;
  if (!file.Open(path, 0)) return 0;
  uint64_t n = file.GetLength();
  // n + 1 bytes are needed: sizes of 2 GB or more (or an unknown size) are refused.
  if (n >= 0x7FFFFFFFull) return 0;
  std::unique_ptr<char[]> bytes(new (std::nothrow) char[static_cast<size_t>(n) + 1]());
  if (!bytes) return 0;
  uint32_t got = n ? file.Read(bytes.get(), static_cast<uint32_t>(n)) : 0;
  bytes[got] = 0;
  int count = static_cast<int>(strnlen(bytes.get(), got));
  if (count > 0) {
    int units = ::MultiByteToWideChar(CP_ACP, 0, bytes.get(), count, nullptr, 0);
    if (units > 0) {
      wchar_t* dest = out.TryGetBufferSetLength(units);
      if (!dest) return 0;
      int written = ::MultiByteToWideChar(CP_ACP, 0, bytes.get(), count, dest, units);
      out.ReleaseBuffer(written > 0 ? written : 0);
    }
  }
  return 1;
}

CMainDlg::CMainDlg()
    : m_hTestThread(nullptr), m_bTestRunning(0), m_bClosing(0), m_bStartWaiting(0), m_bStartCancelled(0),
      m_pfnCreateThread(::CreateThread), m_nTestPasses(0), m_bEditCreated(0), m_hIconBig(nullptr),
      m_hIconSmall(nullptr), m_pfnMessageBox(::MessageBoxW) {}

CMainDlg::~CMainDlg() {
  // The dialog object must outlive every thread that drives its control.
  StopTestThreads(INFINITE);
  if (m_hIconBig) ::DestroyIcon(m_hIconBig);
  if (m_hIconSmall) ::DestroyIcon(m_hIconSmall);
}

// Gives the dialog its keyboard handling, such as Tab and Enter; a nonzero result tells the loop
// that the message is already dealt with.
BOOL CMainDlg::PreTranslateMessage(MSG* msg) { return ::IsDialogMessageW(m_hWnd, msg); }

BOOL CMainDlg::OnIdle() { return FALSE; }

LRESULT CMainDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  // Centre on the work area (the dialog has no owner).
  RECT rc, work;
  ::GetWindowRect(m_hWnd, &rc);
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  ::SetWindowPos(m_hWnd, nullptr, work.left + (work.right - work.left - w) / 2,
                 work.top + (work.bottom - work.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

  HINSTANCE res = _Module.GetResourceInstance();
  m_hIconBig = static_cast<HICON>(::LoadImageW(res, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                               ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON),
                                               LR_DEFAULTCOLOR));
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIconBig));
  m_hIconSmall = static_cast<HICON>(::LoadImageW(res, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                                 ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON),
                                                 LR_DEFAULTCOLOR));
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIconSmall));

  if (CMessageLoop* loop = _Module.GetMessageLoop()) {
    loop->AddMessageFilter(this);
    loop->AddIdleHandler(this);
  }
  UIAddChildWindowContainer(m_hWnd);

  HWND placeholder = ::GetDlgItem(m_hWnd, IDC_PLACEHOLDER);
  RECT place = {0, 0, 0, 0};
  if (placeholder) WindowRectInDialog(placeholder, &place);
  m_bEditCreated = m_editColor.Create(m_hWnd, place, &m_globalData, OptionMultiLine | OptionDetectUrls, 128, -1, 3000);

  for (const LayoutAnchor& a : kMainDlgAnchors) {
    HWND child = a.id == kLayoutEditControl ? (m_bEditCreated ? m_editColor.m_hWnd : nullptr)
                                            : ::GetDlgItem(m_hWnd, a.id);
    AddChild(child, a.topLeft, a.bottomRight);
  }
  if (placeholder) ::ShowWindow(placeholder, SW_HIDE);
  if (m_bEditCreated) m_editColor.ShowWindow(SW_SHOW);
  m_hTestThread = nullptr;
  ::InterlockedExchange(&m_bTestRunning, 0);
  m_bClosing = 0;
  return TRUE;
}

LRESULT CMainDlg::OnAppAbout(WORD, WORD, HWND, BOOL&) {
  {
    KxLockGuard hold(m_editColor.m_lock);
    m_editColor.ClearDocument();
    m_editColor.UpdateScrollBar();
  }
  if (m_editColor.m_hWnd) m_editColor.Invalidate(TRUE);
  return 0;
}

LRESULT CMainDlg::OnOpenFile(WORD, WORD, HWND, BOOL&) {
  CString path = ChooseFilePath(kTextFileFilter);
  if (!path.IsEmpty()) OpenTextFileInControl(path);
  return 0;
}

int CMainDlg::OpenTextFileInControl(const wchar_t* path) {
  const int result = m_editColor.OpenTextFile(path, -1, 0);
  if (result == TextFileTooLarge) m_pfnMessageBox(m_hWnd, kFileTooLargeText, L"Quelvin", MB_OK | MB_ICONWARNING);
  return result;
}

LRESULT CMainDlg::OnSetBkColor(WORD, WORD, HWND, BOOL&) {
  COLORREF colour = HighlightColors[std::rand() % 6];
  KxLockGuard hold(m_editColor.m_lock);
  uint32_t start = m_editColor.m_nSelStart, length = m_editColor.m_nSelLength;
  if (length) {
    m_editColor.SetTextBackColor(start, length, colour);
    m_editColor.UpdateCaret(false);
  }
  return 0;
}

// The command's id becomes the exit code that Run returns.
LRESULT CMainDlg::OnCancel(WORD, WORD id, HWND, BOOL&) {
  CloseDialog(id);
  return 0;
}

LRESULT CMainDlg::OnTestThread(WORD, WORD, HWND, BOOL&) {
  if (m_bClosing || m_bStartWaiting || m_hTestThread || IsTestRunning()) return 0;
  // A thread told to stop may still be finishing its pass: let it end first, so that two
  // never run at once. A Stop or a close handled during the wait cancels this start; a
  // thread that does not end in time leaves it undone too (the press can be repeated).
  m_bStartWaiting = 1;
  m_bStartCancelled = 0;
  const int ended = WaitForTestThreads(kStartWaitMs, &m_bStartCancelled);
  m_bStartWaiting = 0;
  if (!ended || m_bStartCancelled || m_bClosing) return 0;
  ::InterlockedExchange(&m_bTestRunning, 1);
  HANDLE h = m_pfnCreateThread(nullptr, 0, TestThreadProc, this, 0, nullptr);
  if (!h) {
    ::InterlockedExchange(&m_bTestRunning, 0);
    return 0;
  }
  m_testThreads.push_back(h);
  m_hTestThread = h;
  return 0;
}

LRESULT CMainDlg::OnStop(WORD, WORD, HWND, BOOL&) {
  if (m_bStartWaiting) m_bStartCancelled = 1;
  if (m_hTestThread && IsTestRunning()) {
    m_hTestThread = nullptr;
    ::InterlockedExchange(&m_bTestRunning, 0);
  }
  ReapEndedThreads();
  return 0;
}

LRESULT CMainDlg::OnSetFontSize(WORD, WORD, HWND, BOOL&) {
  KxLockGuard hold(m_editColor.m_lock);
  uint32_t start = m_editColor.m_nSelStart, length = m_editColor.m_nSelLength;
  if (length) {
    int r = std::rand() % 36;
    // For r from 0 to 8, about one time in four, a second draw picks 0 to 35; otherwise the size
    // is 9.
    int size = r < 9 ? std::rand() % 36 : 9;
    m_editColor.SetFontSize(start, length, size);
  }
  return 0;
}

LRESULT CMainDlg::OnSetUrl(WORD, WORD, HWND, BOOL&) { return 0; }

LRESULT CMainDlg::OnSingTest(WORD, WORD, HWND, BOOL&) {
  CString text;
  RandomEdit(m_editColor, text, EditFromSingTest);
  return 0;
}

LRESULT CMainDlg::OnInsertImage(WORD, WORD, HWND, BOOL&) {
  CString path = ChooseFilePath(kImageFileFilter);
  if (path.IsEmpty() || !m_editColor.m_pGlobalData) return 0;
  int id = m_editColor.m_pGlobalData->m_imageTable.AddImage(path);
  m_editColor.InsertImage(id);
  return 0;
}

LRESULT CMainDlg::OnGetRtf(WORD, WORD, HWND, BOOL&) {
  CString rtf;
  {
    KxLockGuard hold(m_editColor.m_lock);
    uint32_t start = m_editColor.m_nSelStart, length = m_editColor.m_nSelLength;
    if (!length) return 0;
    m_editColor.GetRtf(start, length, rtf);
  }
  // The RTF of a selection is never empty: without memory for it the pane keeps its text.
  if (rtf.IsEmpty()) return 0;
  ::SetDlgItemTextW(m_hWnd, IDC_RTFPANE, rtf);
  return 0;
}

LRESULT CMainDlg::OnSetRtf(WORD, WORD, HWND, BOOL&) {
  HWND pane = ::GetDlgItem(m_hWnd, IDC_RTFPANE);
  int n = ::GetWindowTextLengthW(pane);
  if (n < 0) n = 0;
  CString text;
  // A pane text that the process has no memory for is not inserted.
  wchar_t* buffer = text.TryGetBufferSetLength(n);
  if (!buffer) return 0;
  int got = ::GetWindowTextW(pane, buffer, n + 1);
  text.ReleaseBuffer(got > 0 ? got : 0);
  m_editColor.InsertRtf(text.GetString(), static_cast<uint32_t>(text.GetLength()));
  return 0;
}

LRESULT CMainDlg::OnOpenRtf(WORD, WORD, HWND, BOOL&) {
  CString path = ChooseFilePath(kRtfFileFilter);
  if (path.IsEmpty()) return 0;
  CString text;
  // The pane keeps its old text when the file cannot be loaded.
  if (ReadAnsiFileText(path, text)) ::SetDlgItemTextW(m_hWnd, IDC_RTFPANE, text);
  return 0;
}

CString CMainDlg::ChooseFilePath(const wchar_t* filter) {
  CFileDialog dialog(TRUE, L"", nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT, filter,
                     nullptr);
  // Zeroed so that the dialog starts without a file name; it must live until the path has been
  // extracted below.
  std::unique_ptr<wchar_t[]> buffer(new (std::nothrow) wchar_t[kFilePathCapacity]());
  if (!buffer) return CString();
  dialog.m_ofn.lpstrFile = buffer.get();
  dialog.m_ofn.nMaxFile = kFilePathCapacity;
  if (dialog.DoModal(::GetActiveWindow()) != IDOK) return CString();
  return PathFromFileDialogBuffer(buffer.get(), kFilePathCapacity);
}

void CMainDlg::CloseDialog(int code) {
  if (m_bClosing) return;
  StopTestThreads(kStopWaitMs);
  DestroyWindow();
  ::PostQuitMessage(code);
}

int CMainDlg::StopTestThreads(DWORD timeout) {
  m_bClosing = 1;
  if (m_bStartWaiting) m_bStartCancelled = 1;
  ::InterlockedExchange(&m_bTestRunning, 0);
  m_hTestThread = nullptr;
  return WaitForTestThreads(timeout);
}

DWORD WINAPI CMainDlg::TestThreadProc(LPVOID param) {
  CMainDlg* dialog = static_cast<CMainDlg*>(param);
  CString text;
  int pass = 0;
  // The flag is tested once per pass, so a stop takes effect only after the current edit, the
  // pause and the trace line.
  while (dialog->IsTestRunning()) {
    int op = RandomEdit(dialog->m_editColor, text, EditFromThread);
    ::Sleep(50);
    ++pass;
    ::InterlockedIncrement(&dialog->m_nTestPasses);
    wchar_t line[96];
    FormatPassLine(line, 96, pass, op, dialog->m_editColor.m_lock);
    ::OutputDebugStringW(line);
  }
  return 0;
}

void CMainDlg::ReapEndedThreads() {
  for (size_t i = 0; i < m_testThreads.size();) {
    if (::WaitForSingleObject(m_testThreads[i], 0) == WAIT_OBJECT_0) {
      if (m_testThreads[i] == m_hTestThread) m_hTestThread = nullptr;
      ::CloseHandle(m_testThreads[i]);
      // The next handle moves into slot i, so the index stays put.
      m_testThreads.erase(m_testThreads.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

int CMainDlg::WaitForTestThreads(DWORD timeout, const int* giveUp) {
  DWORD begin = ::GetTickCount();
  for (;;) {
    ReapEndedThreads();
    if (m_testThreads.empty()) return 1;
    if (giveUp && *giveUp) return 0;
    DWORD waited = ::GetTickCount() - begin;
    if (timeout != INFINITE && waited >= timeout) return 0;
    DWORD slice = timeout == INFINITE ? INFINITE : timeout - waited;
    DWORD count = static_cast<DWORD>(m_testThreads.size() < MAXIMUM_WAIT_OBJECTS ? m_testThreads.size()
                                                                                  : MAXIMUM_WAIT_OBJECTS - 1);
    // Messages sent to this thread are let through (a driving thread may be waiting on
    // one); nothing posted is dispatched.
    DWORD r = ::MsgWaitForMultipleObjects(count, m_testThreads.data(), FALSE, slice, QS_SENDMESSAGE);
    if (r == WAIT_OBJECT_0 + count) {
      MSG msg;
      ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    } else if (r == WAIT_FAILED) {
      ::Sleep(1);
    }
  }
}

// Counts stopped threads that are still finishing too, and closes no handles.
int CMainDlg::LiveTestThreads() {
  int live = 0;
  for (HANDLE h : m_testThreads)
    if (::WaitForSingleObject(h, 0) == WAIT_TIMEOUT) ++live;
  return live;
}

int Run(LPWSTR commandLine, int show) {
  (void)commandLine;
  CMessageLoop loop;
  _Module.AddMessageLoop(&loop);
  int result = 0;
  {
    std::unique_ptr<CMainDlg> dialog(new (std::nothrow) CMainDlg());
    if (dialog && dialog->Create(nullptr)) {
      dialog->ShowWindow(show);
      result = loop.Run();
      _Module.RemoveMessageLoop();
      // However the loop ended, no thread starts any more and the running ones stop; a
      // window that no close destroyed goes before its object.
      dialog->StopTestThreads(INFINITE);
      if (dialog->m_hWnd) dialog->DestroyWindow();
    } else {
      _Module.RemoveMessageLoop();
    }
  }
  return result;
}
