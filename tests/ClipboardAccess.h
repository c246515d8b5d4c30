// The clipboard as the tests open it: the session's programs share it, and one of them
// (Wine's own, or a program that is pasting) may hold it open for a moment.
#pragma once

#include <windows.h>

// Opens the clipboard for `owner` (null: for no window), trying again while another
// program has it open, for up to 5 s; 1 when open.
inline int OpenClipboardWithin(HWND owner) {
  const DWORD begin = ::GetTickCount();
  while (!::OpenClipboard(owner)) {
    if (::GetTickCount() - begin > 5000) return 0;
    ::Sleep(10);
  }
  return 1;
}
