// Driving a running Quelvin from another process.
#include "QuelvinDriver.h"

#include <tlhelp32.h>

#include <cstring>

#include "EditColor.h"

namespace {

// Passed by pointer through the enumeration's LPARAM. The callbacks write `found`, so it must
// start null, which is how a search without a match reports itself.
struct FindData {
  DWORD pid;
  HWND exclude;
  HWND found;
};

// #32770 is the class Windows gives to dialog boxes, so the main dialog and the file dialogs both
// pass. Callers tell them apart by title or by `exclude`.
bool IsDialogClass(HWND w) {
  wchar_t name[64] = {};
  ::GetClassNameW(w, name, 64);
  return lstrcmpW(name, L"#32770") == 0;
}

// Returning TRUE continues the enumeration and FALSE ends it, so the first match is the one kept.
BOOL CALLBACK FindQuelvin(HWND w, LPARAM p) {
  FindData* d = reinterpret_cast<FindData*>(p);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(w, &pid);
  if (pid != d->pid || !::IsWindowVisible(w) || !IsDialogClass(w)) return TRUE;
  wchar_t title[64] = {};
  ::GetWindowTextW(w, title, 64);
  if (lstrcmpW(title, L"Quelvin") != 0) return TRUE;
  d->found = w;
  return FALSE;
}

// Looks at no title, because a file dialog's caption is not known here; the process, the class and
// `exclude` are what narrow the search.
BOOL CALLBACK FindOther(HWND w, LPARAM p) {
  FindData* d = reinterpret_cast<FindData*>(p);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(w, &pid);
  if (pid != d->pid || w == d->exclude || !::IsWindowVisible(w) || !IsDialogClass(w)) return TRUE;
  d->found = w;
  return FALSE;
}

// Compares the first three characters of the class name, so whatever follows the prefix does not
// matter. Here `p` points straight at the caller's HWND.
BOOL CALLBACK FindControlChild(HWND w, LPARAM p) {
  wchar_t name[64] = {};
  ::GetClassNameW(w, name, 64);
  if (std::wcsncmp(name, L"Kx:", 3) == 0) {
    *reinterpret_cast<HWND*>(p) = w;
    return FALSE;
  }
  return TRUE;
}

struct ChildById {
  int id;
  HWND found;
};
// EnumChildWindows also visits children of children, which GetDlgItem does not, so a field nested
// inside a file dialog's panes is found too.
BOOL CALLBACK FindChildId(HWND w, LPARAM p) {
  ChildById* c = reinterpret_cast<ChildById*>(p);
  if (::GetDlgCtrlID(w) == c->id && ::IsWindowVisible(w)) {
    c->found = w;
    return FALSE;
  }
  return TRUE;
}
HWND DeepChild(HWND parent, int id) {
  ChildById c = {id, nullptr};
  ::EnumChildWindows(parent, FindChildId, reinterpret_cast<LPARAM>(&c));
  return c.found;
}

// A hidden window counts as gone. The unsigned subtraction keeps the elapsed time right when the
// tick count wraps to 0.
int WaitGone(HWND w, DWORD timeoutMs) {
  DWORD begin = ::GetTickCount();
  while (::IsWindow(w) && ::IsWindowVisible(w)) {
    if (::GetTickCount() - begin > timeoutMs) return 0;
    ::Sleep(20);
  }
  return 1;
}

// A partial read counts as failure, so callers never use a half-filled value.
bool ReadAt(HANDLE process, uintptr_t at, void* out, size_t n) {
  SIZE_T got = 0;
  return ::ReadProcessMemory(process, reinterpret_cast<LPCVOID>(at), out, n, &got) && got == n;
}

// The first and one-past-last element pointers of a std::vector as it lies in memory.
template <class T>
bool ReadVectorBounds(HANDLE process, uintptr_t at, uintptr_t* first, size_t* count) {
  // The raw bytes are viewed as a vector but never constructed or destroyed as one, so nothing
  // tries to free the other process's storage. The pointers inside are addresses in that process:
  // they may go to ReadAt but must not be dereferenced here.
  alignas(std::vector<T>) unsigned char raw[sizeof(std::vector<T>)];
  if (!ReadAt(process, at, raw, sizeof(raw))) return false;
  const std::vector<T>* v = reinterpret_cast<const std::vector<T>*>(raw);
  *first = reinterpret_cast<uintptr_t>(v->data());
  *count = v->size();
  return true;
}

}  // namespace

HWND FindQuelvinDialog(DWORD pid) {
  FindData d = {pid, nullptr, nullptr};
  ::EnumWindows(FindQuelvin, reinterpret_cast<LPARAM>(&d));
  return d.found;
}

HWND FindEditControl(HWND dialog) {
  HWND found = nullptr;
  ::EnumChildWindows(dialog, FindControlChild, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Once the process has started, its handles stay in `out.info`, also when 0 is returned;
// CloseQuelvin is what closes them.
int StartQuelvin(const std::wstring& exe, QuelvinProcess& out, DWORD timeoutMs) {
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  // The quotes keep a path with spaces together as the program's first argument.
  std::wstring cmd = L"\"" + exe + L"\"";
  // CreateProcessW may write into its command line, so it gets a writable, null-terminated copy.
  std::vector<wchar_t> line(cmd.begin(), cmd.end());
  line.push_back(0);
  if (!::CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &out.info))
    return 0;
  ::WaitForInputIdle(out.info.hProcess, timeoutMs);
  DWORD begin = ::GetTickCount();
  while (::GetTickCount() - begin < timeoutMs) {
    out.dialog = FindQuelvinDialog(out.info.dwProcessId);
    if (out.dialog) out.control = FindEditControl(out.dialog);
    if (out.dialog && out.control) return 1;
    // Serves as the 50 ms pause between searches and also ends the wait early when the process
    // exits.
    if (::WaitForSingleObject(out.info.hProcess, 50) == WAIT_OBJECT_0) return 0;
  }
  return 0;
}

// Searches before it looks at the clock, so even a timeout of 0 makes one attempt.
HWND WaitForOtherDialog(DWORD pid, HWND exclude, DWORD timeoutMs) {
  DWORD begin = ::GetTickCount();
  for (;;) {
    FindData d = {pid, exclude, nullptr};
    ::EnumWindows(FindOther, reinterpret_cast<LPARAM>(&d));
    if (d.found) return d.found;
    if (::GetTickCount() - begin > timeoutMs) return nullptr;
    ::Sleep(30);
  }
}

int AnswerFileDialog(HWND fileDialog, const std::wstring& path, DWORD timeoutMs) {
  // The name field: the combo box cmb13 (0x47C) of the explorer-style dialog, or the edit
  // field edt1 (0x480).
  HWND name = DeepChild(fileDialog, 0x47C);
  if (!name) name = DeepChild(fileDialog, 0x480);
  if (!name) return 0;
  ::SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  ::PostMessageW(fileDialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  return WaitGone(fileDialog, timeoutMs);
}

int CancelFileDialog(HWND fileDialog, DWORD timeoutMs) {
  ::PostMessageW(fileDialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  return WaitGone(fileDialog, timeoutMs);
}

// The click is posted, not sent: the handler stays inside the file dialog until that closes, so a
// sent message would block this thread before it could answer the dialog.
int PressFileButton(QuelvinProcess& q, int id, const std::wstring& path, DWORD timeoutMs) {
  ::PostMessageW(q.dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(q.dialog, id)));
  HWND fd = WaitForOtherDialog(q.info.dwProcessId, q.dialog, timeoutMs);
  if (!fd) return 0;
  int ok = path.empty() ? CancelFileDialog(fd, timeoutMs) : AnswerFileDialog(fd, path, timeoutMs);
  // The dialog can vanish while the button's handler is still working on the chosen file. Settle's
  // round trip is answered once the window's thread takes messages again.
  return ok && Settle(q, timeoutMs);
}

// 0 when the reply does not come in time or the window is no longer there.
int Settle(const QuelvinProcess& q, DWORD timeoutMs) {
  DWORD_PTR result = 0;
  return ::SendMessageTimeoutW(q.dialog, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &result) != 0;
}

// The snapshot holds the threads of the whole system, whatever process id is passed, hence the
// comparison by owner. -1 when no snapshot can be made.
int CountThreads(DWORD pid) {
  HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snap == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 te = {};
  // Thread32First fails unless the size is set beforehand.
  te.dwSize = sizeof(te);
  int n = 0;
  for (BOOL ok = ::Thread32First(snap, &te); ok; ok = ::Thread32Next(snap, &te))
    if (te.th32OwnerProcessID == pid) ++n;
  ::CloseHandle(snap);
  return n;
}

int CloseQuelvin(QuelvinProcess& q, DWORD timeoutMs) {
  if (q.dialog) ::PostMessageW(q.dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  int code = -1;
  if (::WaitForSingleObject(q.info.hProcess, timeoutMs) == WAIT_OBJECT_0) {
    DWORD c = 0;
    ::GetExitCodeProcess(q.info.hProcess, &c);
    code = static_cast<int>(c);
  } else {
    ::TerminateProcess(q.info.hProcess, 99);
    ::WaitForSingleObject(q.info.hProcess, 5000);
  }
  ::CloseHandle(q.info.hThread);
  ::CloseHandle(q.info.hProcess);
  // Clears the closed handles and the dead windows so that `q` does not go on naming them.
  q.info = {};
  q.dialog = q.control = nullptr;
  return code;
}

// Finds each member at the remote object's base plus the member's offset in a local object. The
// text is gathered block by block into `out.text`; a failed read returns 0 and may leave `out`
// partly filled.
int ReadRemoteControl(const QuelvinProcess& q, RemoteControlState& out) {
  // The control object's address is what its window keeps; the member offsets come from
  // a local object of the same class.
  uintptr_t base = static_cast<uintptr_t>(::GetWindowLongPtrW(q.control, GWLP_USERDATA));
  if (!base) return 0;
  // Used for measuring offsets alone; being static, it is constructed once, on the first call.
  static CEditColor local;
  auto offset = [](const void* member) {
    return static_cast<uintptr_t>(reinterpret_cast<const char*>(member) - reinterpret_cast<const char*>(&local));
  };
  HANDLE p = q.info.hProcess;
  struct Field {
    uint32_t* out;
    const void* member;
  } fields[] = {{&out.length, &local.m_nLength},       {&out.caret, &local.m_nCaret},
                {&out.selStart, &local.m_nSelStart},   {&out.selLength, &local.m_nSelLength},
                {&out.anchor, &local.m_nAnchor},       {&out.itemStart, &local.m_nItemStart},
                {&out.itemEnd, &local.m_nItemEnd},     {&out.bufferLength, &local.m_text.m_length}};
  for (const Field& f : fields)
    if (!ReadAt(p, base + offset(f.member), f.out, sizeof(uint32_t))) return 0;
  uintptr_t blocks = 0;
  size_t blockCount = 0;
  if (!ReadVectorBounds<TextBlock>(p, base + offset(&local.m_text.m_blocks), &blocks, &blockCount)) return 0;
  out.text.clear();
  // Stops as soon as enough units are gathered, so later blocks are not read.
  for (size_t i = 0; i < blockCount && out.text.size() < out.bufferLength; ++i) {
    uintptr_t at = blocks + i * sizeof(TextBlock);
    uintptr_t chars = 0;
    size_t n = 0;
    if (!ReadVectorBounds<KxChar>(p, at + offsetof(TextBlock, chars), &chars, &n)) return 0;
    std::vector<KxChar> units(n);
    if (n && !ReadAt(p, chars, units.data(), n * sizeof(KxChar))) return 0;
    out.text.append(units.begin(), units.end());
  }
  // Whole blocks are appended, so the last may overshoot: with a length of 10 and two blocks of 8
  // units, 16 are read and cut to 10.
  if (out.text.size() > out.bufferLength) out.text.resize(out.bufferLength);
  return 1;
}
