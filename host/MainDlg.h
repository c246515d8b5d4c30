// CMainDlg: Quelvin's one window, a resizable modeless dialog that owns the shared data
// object and one edit control, and a column of buttons that drive the control; Run, the
// program's body around it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <vector>

#include "DialogLayout.h"
#include "EditColor.h"
#include "KxApp.h"
#include "KxString.h"
#include "resource.h"

extern CAppModule _Module;

// The anchors of the dialog's children, in registration order. `id` is the child's
// control id; kLayoutEditControl stands for the edit control window.
struct LayoutAnchor {
  int id;
  POINT topLeft;
  POINT bottomRight;
};
constexpr int kLayoutEditControl = -1;
extern const LayoutAnchor kMainDlgAnchors[15];

// The open-file filters (label, pattern) of the three file buttons.
extern const wchar_t kTextFileFilter[];
extern const wchar_t kRtfFileFilter[];
extern const wchar_t kImageFileFilter[];

// How long closing waits for the stopped stress-test thread to end, and how long a
// TestThread press waits for a thread that Stop told to end, in ms.
constexpr DWORD kStopWaitMs = 1000;
constexpr DWORD kStartWaitMs = 5000;

// Capacity of the file dialog's name buffer, in units.
constexpr int kFilePathCapacity = 0xFFFF;

// What OpenFile tells the user of a file too large to open, in a message box titled
// "Quelvin".
extern const wchar_t kFileTooLargeText[];
typedef int(WINAPI* MessageBoxFunction)(HWND, LPCWSTR, LPCWSTR, UINT);

// The path a file dialog's buffer names: the first string when it is the only one (its
// full path), else the first string as folder and the second as name (further names are
// ignored). Scans at most `capacity` units; empty when no name results.
CString PathFromFileDialogBuffer(const wchar_t* buffer, int capacity);

// The text of an RTF file for the RTF pane: its bytes up to the first NUL from the ANSI
// code page. 0 when the file cannot be opened, is too large or cannot be held in memory.
int ReadAnsiFileText(const wchar_t* path, CString& out);

typedef HANDLE(WINAPI* CreateThreadFunction)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD,
                                             LPDWORD);

class CMainDlg : public CDialogImpl<CMainDlg>,
                 public CUpdateUI<CMainDlg>,
                 public CMessageFilter,
                 public CIdleHandler,
                 public DialogLayout<CMainDlg> {
 public:
  enum { IDD = IDD_MAINDLG };

  CKxGlobalDataManage m_globalData;
  CEditColor m_editColor;
  HANDLE m_hTestThread;
  // Non-zero while the stress-test thread is to go on; read and written with interlocked
  // operations only.
  volatile LONG m_bTestRunning;
  // Every stress-test thread started and not yet seen to end; closing waits for all.
  std::vector<HANDLE> m_testThreads;
  // The dialog is closing: no stress-test thread starts any more.
  int m_bClosing;
  // A TestThread press waits for a stopped thread to end (messages sent meanwhile are
  // handled): a second press is refused then, and Stop or closing cancels the start.
  int m_bStartWaiting;
  int m_bStartCancelled;
  // How threads are started (a test may put a failing one here).
  CreateThreadFunction m_pfnCreateThread;
  // Passes made by all stress-test threads so far (for tests and figures).
  volatile LONG m_nTestPasses;
  // Result of the control's Create in OnInitDialog.
  int m_bEditCreated;
  // The dialog's big and small icon, destroyed with the dialog object.
  HICON m_hIconBig;
  HICON m_hIconSmall;
  // How the user is told what went wrong (a test may put a recorder here).
  MessageBoxFunction m_pfnMessageBox;

  CMainDlg();
  ~CMainDlg();

  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnIdle() override;

  BEGIN_MSG_MAP(CMainDlg)
    MESSAGE_HANDLER(WM_SIZE, OnLayoutSize)
    MESSAGE_HANDLER(WM_INITDIALOG, OnLayoutInitDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(ID_APP_ABOUT, OnAppAbout)
    COMMAND_ID_HANDLER(IDC_OPENFILE, OnOpenFile)
    COMMAND_ID_HANDLER(IDOK, OnSetBkColor)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    COMMAND_ID_HANDLER(IDC_TESTTHREAD, OnTestThread)
    COMMAND_ID_HANDLER(IDC_STOP, OnStop)
    COMMAND_ID_HANDLER(IDC_SETFONTSIZE, OnSetFontSize)
    COMMAND_ID_HANDLER(IDC_SETURL, OnSetUrl)
    COMMAND_ID_HANDLER(IDC_SINGTEST, OnSingTest)
    COMMAND_ID_HANDLER(IDC_INSERTIMAGE, OnInsertImage)
    COMMAND_ID_HANDLER(IDC_GETRTF, OnGetRtf)
    COMMAND_ID_HANDLER(IDC_SETRTF, OnSetRtf)
    COMMAND_ID_HANDLER(IDC_OPENRTF, OnOpenRtf)
  END_MSG_MAP()

  LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnAppAbout(WORD, WORD, HWND, BOOL&);
  LRESULT OnOpenFile(WORD, WORD, HWND, BOOL&);
  LRESULT OnSetBkColor(WORD, WORD, HWND, BOOL&);
  LRESULT OnCancel(WORD, WORD id, HWND, BOOL&);
  LRESULT OnTestThread(WORD, WORD, HWND, BOOL&);
  LRESULT OnStop(WORD, WORD, HWND, BOOL&);
  LRESULT OnSetFontSize(WORD, WORD, HWND, BOOL&);
  LRESULT OnSetUrl(WORD, WORD, HWND, BOOL&);
  LRESULT OnSingTest(WORD, WORD, HWND, BOOL&);
  LRESULT OnInsertImage(WORD, WORD, HWND, BOOL&);
  LRESULT OnGetRtf(WORD, WORD, HWND, BOOL&);
  LRESULT OnSetRtf(WORD, WORD, HWND, BOOL&);
  LRESULT OnOpenRtf(WORD, WORD, HWND, BOOL&);

  // Stops the stress-test thread (waiting up to 1000 ms), destroys the window and posts
  // the quit message with `code`. A close asked for while one is under way does nothing.
  void CloseDialog(int code);
  // Closing's part of the stress test: no thread starts from now on, a start that waits is
  // cancelled, the running ones are told to stop and waited for up to `timeout` ms
  // (INFINITE for no limit). 1 when none is left.
  int StopTestThreads(DWORD timeout);

  // The running flag as it stands.
  LONG IsTestRunning() const { return ::InterlockedCompareExchange(const_cast<volatile LONG*>(&m_bTestRunning), 0, 0); }
  // Waits until every started stress-test thread has ended or `timeout` ms have passed
  // (INFINITE for no limit), letting messages sent to this thread through; closes the
  // handles of the threads that ended. When `giveUp` is given, the wait also ends once a
  // message handled meanwhile has made it non-zero. 1 when none is left.
  int WaitForTestThreads(DWORD timeout, const int* giveUp = nullptr);
  // Number of started stress-test threads that have not ended.
  int LiveTestThreads();

  // A path from an open-file dialog with `filter`, empty when none was chosen.
  CString ChooseFilePath(const wchar_t* filter);
  // Opens the text file at `path` in the control (OpenFile), telling the user when it is
  // too large for it (kFileTooLargeText); the control's OpenTextFile result.
  int OpenTextFileInControl(const wchar_t* path);

 private:
  static DWORD WINAPI TestThreadProc(LPVOID dialog);
  void ReapEndedThreads();
};

// The program's body: the message loop and the dialog; the loop's result, 0 when the
// dialog cannot be created.
int Run(LPWSTR commandLine, int show);
