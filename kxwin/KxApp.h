// The application side of the window layer: message filters and idle handlers, the
// message loop, the module object that keeps one loop per thread, the dialog
// implementation, an (empty) UI-update part, and the open-file dialog.
#pragma once

#include "KxString.h"
#include "KxWindow.h"

#include <commdlg.h>

#include <map>
#include <vector>

// Runs a thread's message loop and puts dialogs and the file dialog on top of the window layer. A
// fetched message goes through the registered filters first and is dispatched when none of them
// consumes it; idle handlers run while the queue is empty. The module object maps thread ids to
// loops under a critical section and owns none of them. A dialog object reaches its message map
// through a static procedure that finds it by the pointer kept in its window, so the dialog has to
// be created through the object's own Create methods.
class CMessageFilter {
 public:
  virtual BOOL PreTranslateMessage(MSG* msg) = 0;

 protected:
  ~CMessageFilter() = default;
};

class CIdleHandler {
 public:
  virtual BOOL OnIdle() = 0;

 protected:
  ~CIdleHandler() = default;
};

class CMessageLoop {
 public:
  // Bare pointers that the loop does not own: a filter or handler must be removed before it is
  // destroyed.
  std::vector<CMessageFilter*> m_filters;
  std::vector<CIdleHandler*> m_idleHandlers;
  MSG m_msg = {};

  BOOL AddMessageFilter(CMessageFilter* f) {
    m_filters.push_back(f);
    return TRUE;
  }
  BOOL RemoveMessageFilter(CMessageFilter* f) { return Remove(m_filters, f); }
  BOOL AddIdleHandler(CIdleHandler* h) {
    m_idleHandlers.push_back(h);
    return TRUE;
  }
  BOOL RemoveIdleHandler(CIdleHandler* h) { return Remove(m_idleHandlers, h); }

  // Runs until WM_QUIT; returns its wParam.
  int Run() {
    // Starts as TRUE so that the idle handlers get a pass before the first wait.
    BOOL idle = TRUE;
    int idleCount = 0;
    for (;;) {
      // PM_NOREMOVE only looks, so a waiting message is still there for GetMessageW. With an empty
      // queue and handlers that return 1, 1, 0, the loop makes three passes, clears `idle` and
      // then blocks in GetMessageW.
      while (idle && !::PeekMessageW(&m_msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!OnIdle(idleCount++)) idle = FALSE;
      }
      BOOL r = ::GetMessageW(&m_msg, nullptr, 0, 0);
      // GetMessageW gives -1 on an error and 0 for WM_QUIT. After an error there is no message to
      // dispatch, so the loop asks again.
      if (r == -1) continue;
      if (!r) break;
      if (!PreTranslateMessage(&m_msg)) {
        ::TranslateMessage(&m_msg);
        ::DispatchMessageW(&m_msg);
      }
      // Tested after the dispatch, when the message may have changed something that idle work has
      // to follow. Mouse moves, paints and caret blinks leave `idle` as it was, so they do not
      // start new rounds.
      if (IsIdleMessage(&m_msg)) {
        idle = TRUE;
        idleCount = 0;
      }
    }
    return static_cast<int>(m_msg.wParam);
  }

  // The most recently added filter first; the first that returns non-zero consumes it.
  BOOL PreTranslateMessage(MSG* msg) {
    for (size_t i = m_filters.size(); i-- > 0;) {
      if (m_filters[i] && m_filters[i]->PreTranslateMessage(msg)) return TRUE;
    }
    return FALSE;
  }

  BOOL OnIdle(int) {
    BOOL any = FALSE;
    // There is no early exit: a handler that has work left does not keep the later ones from
    // running in the same pass. A non-zero result asks for another pass.
    for (size_t i = 0; i < m_idleHandlers.size(); ++i) {
      if (m_idleHandlers[i] && m_idleHandlers[i]->OnIdle()) any = TRUE;
    }
    return any;
  }

  static BOOL IsIdleMessage(const MSG* msg) {
    switch (msg->message) {
      case WM_MOUSEMOVE:
      case WM_NCMOUSEMOVE:
      case WM_PAINT:
      case 0x0118:  // the system timer of the caret blink
        return FALSE;
    }
    return TRUE;
  }

 private:
  template <class P>
  static BOOL Remove(std::vector<P*>& v, P* p) {
    // Takes out the first match only, so a pointer added twice has to be removed twice.
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i] == p) {
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
        return TRUE;
      }
    return FALSE;
  }
};

// The module object: the instance handle and one message loop per thread.
class CAppModule {
 public:
  CAppModule() { InitializeCriticalSection(&m_cs); }
  ~CAppModule() { DeleteCriticalSection(&m_cs); }

  HRESULT Init(void* objectMap, HINSTANCE instance, const GUID* libId = nullptr) {
    (void)objectMap;
    (void)libId;
    m_hInst = instance;
    return S_OK;
  }
  void Term() {
    EnterCriticalSection(&m_cs);
    // Drops the entries only; the loops belong to whoever added them.
    m_loops.clear();
    LeaveCriticalSection(&m_cs);
  }
  HINSTANCE GetModuleInstance() const { return m_hInst; }
  HINSTANCE GetResourceInstance() const { return m_hInst; }

  BOOL AddMessageLoop(CMessageLoop* loop) {
    EnterCriticalSection(&m_cs);
    // emplace does not replace an entry: a second loop for the same thread is refused with FALSE
    // and the first stays registered.
    bool added = m_loops.emplace(::GetCurrentThreadId(), loop).second;
    LeaveCriticalSection(&m_cs);
    return added ? TRUE : FALSE;
  }
  BOOL RemoveMessageLoop() {
    EnterCriticalSection(&m_cs);
    BOOL removed = m_loops.erase(::GetCurrentThreadId()) ? TRUE : FALSE;
    LeaveCriticalSection(&m_cs);
    return removed;
  }
  // The default argument is evaluated at the call, so without one the caller gets the loop of its
  // own thread, or null when none is registered.
  CMessageLoop* GetMessageLoop(DWORD threadId = ::GetCurrentThreadId()) {
    EnterCriticalSection(&m_cs);
    auto it = m_loops.find(threadId);
    CMessageLoop* loop = it == m_loops.end() ? nullptr : it->second;
    LeaveCriticalSection(&m_cs);
    return loop;
  }

 private:
  HINSTANCE m_hInst = nullptr;
  CRITICAL_SECTION m_cs;
  std::map<DWORD, CMessageLoop*> m_loops;
};

// ---------------------------------------------------------------------------------------
// Dialogs. The object is bound on the first message of the new dialog (before
// WM_INITDIALOG) through the pointer its creator leaves, and kept in DWLP_USER.
template <class TBase = CWindow>
class CDialogImplBaseT : public TBase, public CMessageMap {
 public:
  const MSG* m_pCurrentMsg = nullptr;

  CDialogImplBaseT() = default;
  CDialogImplBaseT(const CDialogImplBaseT&) = delete;
  CDialogImplBaseT& operator=(const CDialogImplBaseT&) = delete;
  virtual ~CDialogImplBaseT() {
    // The window is not destroyed here, only unbound, so that its later messages do not reach a
    // dead object.
    kxwin::DetachObject(this->m_hWnd, DWLP_USER, this);
    this->m_hWnd = nullptr;
  }

  virtual DLGPROC GetDialogProc() { return DialogProc; }
  virtual void OnFinalMessage(HWND) {}

  static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = kxwin::BoundObject<CDialogImplBaseT>(hWnd, DWLP_USER);
    if (!self) return FALSE;
    LRESULT result = 0;
    BOOL handled = kxwin::DispatchToMap(self, hWnd, msg, wParam, lParam, result);
    // The map has already seen the message. The binding is cleared before OnFinalMessage, and
    // `self` is not used after it, so an override may delete the object.
    if (msg == WM_NCDESTROY) {
      ::SetWindowLongPtrW(hWnd, DWLP_USER, 0);
      self->m_hWnd = nullptr;
      self->OnFinalMessage(hWnd);
      return FALSE;
    }
    // FALSE makes the dialog manager do its default processing.
    if (!handled) return FALSE;
    switch (msg) {
      // Messages whose result is the dialog procedure's own return value.
      case WM_COMPAREITEM:
      // For these the dialog manager reads the returned value itself, such as the brush of a
      // WM_CTLCOLOR message or the focus choice of WM_INITDIALOG. Other handled messages leave
      // their result in DWLP_MSGRESULT and return TRUE.
      case WM_VKEYTOITEM:
      case WM_CHARTOITEM:
      case WM_INITDIALOG:
      case WM_QUERYDRAGICON:
      case WM_CTLCOLORMSGBOX:
      case WM_CTLCOLOREDIT:
      case WM_CTLCOLORLISTBOX:
      case WM_CTLCOLORBTN:
      case WM_CTLCOLORDLG:
      case WM_CTLCOLORSCROLLBAR:
      case WM_CTLCOLORSTATIC:
        return static_cast<INT_PTR>(result);
    }
    ::SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, result);
    return TRUE;
  }

 protected:
  HWND CreateFromTemplate(HINSTANCE inst, LPCWSTR templ, HWND parent, LPARAM init) {
    // One object serves one window at a time; a second creation is refused and the first window
    // stays bound.
    if (this->m_hWnd) return nullptr;
    DLGPROC proc = GetDialogProc();
    // The dialog receives messages, WM_INITDIALOG among them, before CreateDialogParamW returns,
    // so the object must already be left for binding.
    HWND h = kxwin::CreateBound(this, [&] { return ::CreateDialogParamW(inst, templ, parent, proc, init); });
    if (!h) this->m_hWnd = nullptr;
    return h;
  }
  HWND CreateFromMemory(const DLGTEMPLATE* templ, HWND parent, LPARAM init) {
    if (this->m_hWnd) return nullptr;
    DLGPROC proc = GetDialogProc();
    HWND h = kxwin::CreateBound(
        this, [&] { return ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), templ, parent, proc, init); });
    if (!h) this->m_hWnd = nullptr;
    return h;
  }
};

template <class T, class TBase = CWindow>
class CDialogImpl : public CDialogImplBaseT<TBase> {
 public:
  // A modeless dialog from the template T::IDD of the program's resources.
  HWND Create(HWND parent, LPARAM init = 0) {
    return this->CreateFromTemplate(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(T::IDD), parent, init);
  }
  // A modeless dialog from a template in memory.
  HWND CreateIndirect(const DLGTEMPLATE* templ, HWND parent, LPARAM init = 0) {
    return this->CreateFromMemory(templ, parent, init);
  }
  BOOL DestroyWindow() {
    // The member is not cleared here: DialogProc does that on WM_NCDESTROY, and nothing of the
    // object is touched after the call.
    HWND h = this->m_hWnd;
    return h ? ::DestroyWindow(h) : FALSE;
  }
};

// The UI-update part: an empty update map; it only remembers its container window.
template <class T>
class CUpdateUI {
 public:
  BOOL UIAddChildWindowContainer(HWND container) {
    m_container = container;
    return TRUE;
  }
  BOOL UIUpdateChildWindows() { return TRUE; }

 protected:
  HWND m_container = nullptr;
};

// ---------------------------------------------------------------------------------------
// The open-file dialog. The caller may point m_ofn.lpstrFile at a larger buffer.
class CFileDialog {
 public:
  // A caller that replaces lpstrFile must also set nMaxFile, in units with the terminator, and
  // give the new buffer its initial name or an empty string.
  OPENFILENAMEW m_ofn = {};
  wchar_t m_szFileName[MAX_PATH] = {};
  wchar_t m_szFileTitle[MAX_PATH] = {};

  CFileDialog(BOOL openDialog, LPCWSTR defExt = nullptr, LPCWSTR fileName = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR filter = nullptr, HWND parent = nullptr)
      : m_bOpen(openDialog) {
    m_ofn.lStructSize = sizeof(m_ofn);
    m_ofn.hwndOwner = parent;
    m_ofn.lpstrFilter = filter;
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = MAX_PATH;
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = MAX_PATH;
    m_ofn.lpstrDefExt = defExt;
    // Once a hook is enabled, an Explorer-style dialog is resizable only if OFN_ENABLESIZING is
    // set as well.
    m_ofn.Flags = flags | OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLESIZING;
    m_ofn.lpfnHook = HookProc;
    // Cuts a longer name to MAX_PATH - 1 units and always terminates it.
    if (fileName) lstrcpynW(m_szFileName, fileName, MAX_PATH);
  }

  // IDOK or IDCANCEL.
  INT_PTR DoModal(HWND parent = ::GetActiveWindow()) {
    if (!m_ofn.hwndOwner) m_ofn.hwndOwner = parent;
    BOOL ok = m_bOpen ? ::GetOpenFileNameW(&m_ofn) : ::GetSaveFileNameW(&m_ofn);
    // IDCANCEL also stands for a failure, such as a file buffer that is too small;
    // CommDlgExtendedError tells the two apart.
    return ok ? IDOK : IDCANCEL;
  }

 private:
  BOOL m_bOpen;
  // Returning 0 leaves each message to the dialog's default processing.
  static UINT_PTR CALLBACK HookProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
};
