// Driving a running Quelvin from another process: starting it, finding its dialog, its
// control and the file dialogs it opens, answering them, and reading the control's
// state out of the program's memory (the same build of the control's headers gives the
// same layout of its members).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct QuelvinProcess {
  PROCESS_INFORMATION info = {};
  HWND dialog = nullptr;
  HWND control = nullptr;
};

// Starts the program at `exe`; 1 when it runs and its dialog and control were found
// within `timeoutMs`.
int StartQuelvin(const std::wstring& exe, QuelvinProcess& out, DWORD timeoutMs);
// The visible dialog titled "Quelvin" of process `pid`, or null.
HWND FindQuelvinDialog(DWORD pid);
// The control window among the dialog's children, or null.
HWND FindEditControl(HWND dialog);
// A visible dialog of process `pid` other than `exclude`, waited for up to `timeoutMs`.
HWND WaitForOtherDialog(DWORD pid, HWND exclude, DWORD timeoutMs);
// Types `path` into an open-file dialog's name field and presses its Open button; 1 when
// the dialog has gone within `timeoutMs`.
int AnswerFileDialog(HWND fileDialog, const std::wstring& path, DWORD timeoutMs);
// Cancels an open-file dialog; 1 when it has gone within `timeoutMs`.
int CancelFileDialog(HWND fileDialog, DWORD timeoutMs);
// Presses a button of the dialog whose handler opens a file dialog, and answers that
// dialog with `path` (an empty path cancels it). 1 when the file dialog came and went.
int PressFileButton(QuelvinProcess& q, int id, const std::wstring& path, DWORD timeoutMs);
// Waits until the program has handled every message sent before (a round trip through
// its message queue).
int Settle(const QuelvinProcess& q, DWORD timeoutMs);
// Number of threads of the process now.
int CountThreads(DWORD pid);
// Sends IDCANCEL and waits for the process to end; its exit code, or -1 when it did not
// end within `timeoutMs` (it is then killed).
int CloseQuelvin(QuelvinProcess& q, DWORD timeoutMs);

// The control's state as read from the program's memory.
struct RemoteControlState {
  uint32_t length = 0;
  uint32_t bufferLength = 0;
  uint32_t caret = 0;
  uint32_t selStart = 0;
  uint32_t selLength = 0;
  uint32_t anchor = 0;
  uint32_t itemStart = 0;
  uint32_t itemEnd = 0;
  std::wstring text;  // the TextBuffer's first bufferLength units
};
// 1 when the state could be read. Read it only while nothing drives the control.
int ReadRemoteControl(const QuelvinProcess& q, RemoteControlState& out);
