// quelvin_drive: starts Quelvin, waits for its dialog, opens a text file through the
// OpenFile button and types a line at its end, then says so in a ready file; when
// a done file appears it closes the program. The run script takes its screenshot in
// between.   quelvin_drive <quelvin.exe> <text file> <ready file> <done file>
#include <cstdio>
#include <string>

#include "QuelvinDriver.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: quelvin_drive quelvin.exe textfile readyfile donefile\n");
    return 2;
  }
  QuelvinProcess q;
  if (!StartQuelvin(argv[1], q, 30000)) {
    std::fprintf(stderr, "quelvin_drive: the dialog did not appear\n");
    return 1;
  }
  if (!PressFileButton(q, 1002, argv[2], 20000)) std::fprintf(stderr, "quelvin_drive: the file dialog failed\n");
  ::SetForegroundWindow(q.dialog);
  // A click below the last line puts the caret at the end of the text.
  RECT rc;
  ::GetClientRect(q.control, &rc);
  LPARAM below = MAKELPARAM(40, rc.bottom - 8);
  ::SendMessageW(q.control, WM_LBUTTONDOWN, MK_LBUTTON, below);
  ::SendMessageW(q.control, WM_LBUTTONUP, 0, below);
  const wchar_t* typed = L"Typed into the control: www.example.com and \x54C8\x54C8.";
  for (const wchar_t* c = typed; *c; ++c) ::SendMessageW(q.control, WM_CHAR, *c, 1);
  Settle(q, 5000);
  ::Sleep(1500);
  RemoteControlState state;
  if (ReadRemoteControl(q, state)) std::printf("control: %u units\n", state.length);
  if (FILE* f = _wfopen(argv[3], L"w")) {
    std::fputs("ready\n", f);
    std::fclose(f);
  }
  for (int i = 0; i < 600; ++i) {
    if (FILE* f = _wfopen(argv[4], L"r")) {
      std::fclose(f);
      break;
    }
    ::Sleep(100);
  }
  int code = CloseQuelvin(q, 10000);
  std::printf("exit code: %d\n", code);
  return code == 2 ? 0 : 1;
}
