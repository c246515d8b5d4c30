// The project's own small window layer: a window wrapper (CWindow), window traits, a
// window implementation with message-map dispatch (CWindowImpl), class registration on
// first use, and the macros of a message map. Only what the control and its host use.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>

// ---------------------------------------------------------------------------------------
// CWindow: a thin wrapper around a window handle.
class CWindow {
 public:
  // The wrapper does not own the window: there is no destructor here that destroys it, and copies
  // of a CWindow refer to the same handle.
  HWND m_hWnd;

  CWindow(HWND hWnd = nullptr) : m_hWnd(hWnd) {}
  CWindow& operator=(HWND hWnd) {
    m_hWnd = hWnd;
    return *this;
  }
  operator HWND() const { return m_hWnd; }

  // The previous handle is simply overwritten; its window is left as it is.
  void Attach(HWND hWnd) { m_hWnd = hWnd; }
  HWND Detach() {
    HWND h = m_hWnd;
    m_hWnd = nullptr;
    return h;
  }

  BOOL IsWindow() const { return ::IsWindow(m_hWnd); }
  BOOL DestroyWindow() {
    // Windows lets only the creating thread destroy a window. On failure the handle is kept, since
    // the window still exists.
    if (!::DestroyWindow(m_hWnd)) return FALSE;
    m_hWnd = nullptr;
    return TRUE;
  }

  LONG_PTR GetWindowLongPtr(int index) const { return ::GetWindowLongPtrW(m_hWnd, index); }
  LONG_PTR SetWindowLongPtr(int index, LONG_PTR value) { return ::SetWindowLongPtrW(m_hWnd, index, value); }
  DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongW(m_hWnd, GWL_EXSTYLE)); }
  // Removes first and adds second, so a bit in both masks ends up set: style 0x0300 with remove
  // 0x0100 and add 0x0104 becomes 0x0304. FALSE means that nothing had to change. After a change
  // of frame styles, Windows needs a SetWindowPos with SWP_FRAMECHANGED before the new frame
  // shows.
  BOOL ModifyStyle(DWORD remove, DWORD add) {
    DWORD style = GetStyle();
    DWORD next = (style & ~remove) | add;
    if (style == next) return FALSE;
    ::SetWindowLongW(m_hWnd, GWL_STYLE, static_cast<LONG>(next));
    return TRUE;
  }

  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageW(m_hWnd, msg, wParam, lParam);
  }
  BOOL PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessageW(m_hWnd, msg, wParam, lParam);
  }

  BOOL GetClientRect(RECT* rc) const { return ::GetClientRect(m_hWnd, rc); }
  BOOL GetWindowRect(RECT* rc) const { return ::GetWindowRect(m_hWnd, rc); }
  BOOL MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE) {
    return ::MoveWindow(m_hWnd, x, y, w, h, repaint);
  }
  // Turns the edges into a size: {10, 20, 110, 70} gives position 10, 20, width 100 and height 50.
  BOOL MoveWindow(const RECT* rc, BOOL repaint = TRUE) {
    return ::MoveWindow(m_hWnd, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, repaint);
  }
  BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
  }
  BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
  BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
  // A null rectangle marks the whole client area for repainting.
  BOOL Invalidate(BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, nullptr, erase); }
  BOOL InvalidateRect(const RECT* rc, BOOL erase = TRUE) { return ::InvalidateRect(m_hWnd, rc, erase); }
  BOOL ValidateRect(const RECT* rc) { return ::ValidateRect(m_hWnd, rc); }
  // Each DC obtained here has to be given back with ReleaseDC.
  HDC GetDC() { return ::GetDC(m_hWnd); }
  int ReleaseDC(HDC dc) { return ::ReleaseDC(m_hWnd, dc); }
  HWND SetFocus() { return ::SetFocus(m_hWnd); }
  HWND GetParent() const { return ::GetParent(m_hWnd); }
  HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
  BOOL SetWindowText(LPCWSTR text) { return ::SetWindowTextW(m_hWnd, text); }
  int GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
  // `max` includes the terminator while GetWindowTextLength does not count it, so a buffer for the
  // whole text needs one unit more than that length.
  int GetWindowText(LPWSTR buf, int max) const { return ::GetWindowTextW(m_hWnd, buf, max); }
  // Without a `proc` the timer arrives as WM_TIMER with `id` in wParam, which a message map can
  // handle.
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) {
    return ::SetTimer(m_hWnd, id, elapse, proc);
  }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  int SetScrollInfo(int bar, const SCROLLINFO* si, BOOL redraw = TRUE) {
    return ::SetScrollInfo(m_hWnd, bar, si, redraw);
  }
  BOOL GetScrollInfo(int bar, SCROLLINFO* si) const { return ::GetScrollInfo(m_hWnd, bar, si); }
  BOOL ScreenToClient(POINT* pt) const { return ::ScreenToClient(m_hWnd, pt); }
  BOOL ClientToScreen(POINT* pt) const { return ::ClientToScreen(m_hWnd, pt); }
  HWND SetCapture() { return ::SetCapture(m_hWnd); }
  BOOL HideCaret() { return ::HideCaret(m_hWnd); }
  BOOL ShowCaret() { return ::ShowCaret(m_hWnd); }
  // A null bitmap gives a solid block of w by h. A new caret is hidden until ShowCaret, and each
  // HideCaret needs its own ShowCaret.
  BOOL CreateSolidCaret(int w, int h) { return ::CreateCaret(m_hWnd, nullptr, w, h); }
};

// ---------------------------------------------------------------------------------------
// Window traits: the styles a window implementation is created with when Create is given 0.
template <DWORD t_dwStyle = 0, DWORD t_dwExStyle = 0>
class CWinTraits {
 public:
  // 0 means "not given", so a caller cannot ask for a style of 0 when the traits have another; a
  // non-zero style replaces the traits' style and is not merged with it.
  static DWORD GetWndStyle(DWORD style) { return style == 0 ? t_dwStyle : style; }
  static DWORD GetWndExStyle(DWORD exStyle) { return exStyle == 0 ? t_dwExStyle : exStyle; }
};

typedef CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0> CControlWinTraits;
typedef CWinTraits<WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE>
    CFrameWinTraits;

// ---------------------------------------------------------------------------------------
// The message map interface. Map id 0 is the only map.
class CMessageMap {
 public:
  // The result reports whether the message was handled; `lResult` counts only when it is TRUE.
  virtual BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                    DWORD dwMsgMapID = 0) = 0;

 protected:
  // Protected and not virtual: an object cannot be deleted through this interface.
  ~CMessageMap() = default;
};

// Opens the function that the entry macros fill and END_MSG_MAP closes. Entries are tested in the
// order they are written, and a map id other than 0 matches nothing.
#define BEGIN_MSG_MAP(theClass)                                                                     \
 public:                                                                                            \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,   \
                            DWORD dwMsgMapID = 0) {                                                 \
    BOOL bHandled = TRUE;                                                                           \
    (void)hWnd;                                                                                     \
    (void)uMsg;                                                                                     \
    (void)wParam;                                                                                   \
    (void)lParam;                                                                                   \
    (void)lResult;                                                                                  \
    (void)bHandled;                                                                                 \
    if (dwMsgMapID != 0) return FALSE;

// bHandled is TRUE before the call, so a handler has to clear it to pass the message on. The
// search then goes on with the entries below, and at last the message reaches the default
// processing.
#define MESSAGE_HANDLER(msg, func)                         \
  if (uMsg == (msg)) {                                     \
    bHandled = TRUE;                                       \
    lResult = func(uMsg, wParam, lParam, bHandled);        \
    if (bHandled) return TRUE;                             \
  }

// Matches on the low word of wParam, the id, whatever the notification code in the high word is.
// The handler receives that code, and for a menu or accelerator a null window.
#define COMMAND_ID_HANDLER(id, func)                                                                     \
  if (uMsg == WM_COMMAND && (id) == LOWORD(wParam)) {                                                     \
    bHandled = TRUE;                                                                                      \
    lResult = func(HIWORD(wParam), LOWORD(wParam), reinterpret_cast<HWND>(lParam), bHandled);             \
    if (bHandled) return TRUE;                                                                            \
  }

// Offers the message to a base class's map at this point, so entries above it take precedence over
// the base class.
#define CHAIN_MSG_MAP(theChainClass)                                                       \
  if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;

#define END_MSG_MAP() \
  return FALSE;       \
  }

// ---------------------------------------------------------------------------------------
// Window class registration on first use.
struct CWndClassInfo {
  UINT style;
  HBRUSH background;
  LPCWSTR cursor;
  LPCWSTR className;  // null: a name is generated from the record's address
  wchar_t autoName[40];
  // 0 until the class is registered; afterwards Register returns it at once.
  ATOM atom;

  ATOM Register(WNDPROC proc) {
    // Function-local statics are initialised once even when threads race.
    if (atom) return atom;
    // The static belongs to the function, not to a record, so one lock serves the registration of
    // all classes.
    static CRITICAL_SECTION* cs = [] {
      static CRITICAL_SECTION c;
      InitializeCriticalSection(&c);
      return &c;
    }();
    EnterCriticalSection(cs);
    // Tested again under the lock, because another thread may have registered the class while this
    // one waited.
    if (!atom) {
      LPCWSTR name = className;
      if (!name) {
        // The record must stay at its address while the class is in use: as a static it has an
        // address no other record shares, so generated names do not clash. The prefix and a 64-bit
        // pointer in hex fit well within the 40 units.
        swprintf(autoName, 40, L"Kx:%p", static_cast<void*>(this));
        name = autoName;
      }
      WNDCLASSEXW wc = {};
      wc.cbSize = sizeof(wc);
      wc.style = style;
      wc.lpfnWndProc = proc;
      wc.hInstance = ::GetModuleHandleW(nullptr);
      wc.hCursor = ::LoadCursorW(nullptr, cursor);
      wc.hbrBackground = background;
      wc.lpszClassName = name;
      atom = ::RegisterClassExW(&wc);
      // Registration fails when the name is already taken in this module; the class found under
      // that name is used then. Without one the atom stays 0, which makes CreateImpl return null
      // and lets a later call try again.
      if (!atom) {
        WNDCLASSEXW existing = {};
        existing.cbSize = sizeof(existing);
        atom = static_cast<ATOM>(::GetClassInfoExW(wc.hInstance, name, &existing));
      }
    }
    LeaveCriticalSection(cs);
    return atom;
  }
};

// Windows takes a system colour as its index plus one: COLOR_WINDOW, 5, is passed as 6, and -1
// gives a null brush, with which the background is not erased. The static record is created on the
// first call and lives as long as the program.
#define DECLARE_WND_CLASS_EX(WndClassName, ClassStyle, BkgndColor)                                       \
  static CWndClassInfo& GetWndClassInfo() {                                                              \
    static CWndClassInfo wc = {(ClassStyle), reinterpret_cast<HBRUSH>(static_cast<INT_PTR>((BkgndColor) + 1)), \
                               MAKEINTRESOURCEW(32512) /* IDC_ARROW */, (WndClassName), {0}, 0};                                        \
    return wc;                                                                                           \
  }

#define DECLARE_WND_CLASS(WndClassName) \
  DECLARE_WND_CLASS_EX(WndClassName, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW)

// ---------------------------------------------------------------------------------------
// Binding of the implementation object to its window. The object is bound on the first
// message the new window receives (before WM_NCCREATE and WM_CREATE), through a pointer
// the creating thread leaves for it, and kept in the window's GWLP_USERDATA.
namespace kxwin {
// One pointer per thread: a window gets its first messages on the thread that creates it, so
// creations on different threads do not mix.
inline void*& CreatingObject() {
  static thread_local void* p = nullptr;
  return p;
}

// The object of a window: the one kept in `slot`, or on the window's first message the one
// its creator left, which is then bound.
template <class T>
T* BoundObject(HWND hWnd, int slot) {
  auto* self = reinterpret_cast<T*>(::GetWindowLongPtrW(hWnd, slot));
  if (self) return self;
  self = static_cast<T*>(CreatingObject());
  if (!self) return nullptr;
  // Cleared at once, so that a window created while this message is handled is not bound to the
  // same object.
  CreatingObject() = nullptr;
  // Set before the message reaches the map, so that handlers can use the handle while the creating
  // call has not yet returned.
  self->m_hWnd = hWnd;
  ::SetWindowLongPtrW(hWnd, slot, reinterpret_cast<LONG_PTR>(self));
  return self;
}

// Runs `create` with `object` left for the first message of the window it creates.
template <class F>
HWND CreateBound(void* object, F create) {
  void* previous = CreatingObject();
  CreatingObject() = object;
  HWND h = create();
  // Restores what an outer creation had left, and also withdraws `object` when creation failed
  // before any message arrived.
  CreatingObject() = previous;
  return h;
}

// Hands a message to the object's message map with the current message recorded.
template <class T>
BOOL DispatchToMap(T* self, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  MSG current = {hWnd, msg, wParam, lParam, 0, {0, 0}};
  // Messages nest, as when a handler sends another one to its own window. The outer message is put
  // back after the inner one, so DefWindowProc() without arguments still finds the right one. The
  // object must therefore still exist when the handler returns.
  const MSG* previous = self->m_pCurrentMsg;
  self->m_pCurrentMsg = &current;
  BOOL handled = self->ProcessWindowMessage(hWnd, msg, wParam, lParam, result, 0);
  self->m_pCurrentMsg = previous;
  return handled;
}

// Unbinds a window that outlives its object, so later messages reach only the default.
inline void DetachObject(HWND hWnd, int slot, const void* object) {
  // The slot is compared as well, because the handle may be gone or may now belong to a window
  // that is bound to something else.
  if (hWnd && ::IsWindow(hWnd) && ::GetWindowLongPtrW(hWnd, slot) == reinterpret_cast<LONG_PTR>(object))
    ::SetWindowLongPtrW(hWnd, slot, 0);
}
}  // namespace kxwin

template <class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImplBaseT : public TBase, public CMessageMap {
 public:
  const MSG* m_pCurrentMsg = nullptr;
  // The procedure that receives what the map leaves unhandled.
  WNDPROC m_pfnSuperWindowProc = ::DefWindowProcW;

  CWindowImplBaseT() = default;
  CWindowImplBaseT(const CWindowImplBaseT&) = delete;
  CWindowImplBaseT& operator=(const CWindowImplBaseT&) = delete;

  // A window that outlives its object would call into freed memory: detach it so that
  // later messages only reach the default procedure.
  virtual ~CWindowImplBaseT() {
    // Only the binding is removed; the window itself is not destroyed by this destructor.
    kxwin::DetachObject(this->m_hWnd, GWLP_USERDATA, this);
    this->m_hWnd = nullptr;
  }

  virtual WNDPROC GetWindowProc() { return WindowProc; }
  // Called from WindowProc after the binding is cleared, with the old handle as argument because
  // m_hWnd is already null. WindowProc does not use the object afterwards, so an override may
  // delete it.
  virtual void OnFinalMessage(HWND) {}

  LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    return ::CallWindowProcW(m_pfnSuperWindowProc, this->m_hWnd, msg, wParam, lParam);
  }
  // Passes the message in progress on with its original parameters. Outside a message there is
  // none, and the result is 0.
  LRESULT DefWindowProc() {
    const MSG* m = m_pCurrentMsg;
    return m ? DefWindowProc(m->message, m->wParam, m->lParam) : 0;
  }

  static LRESULT CALLBACK WindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = kxwin::BoundObject<CWindowImplBaseT>(hWnd, GWLP_USERDATA);
    // Reached by a window whose object has been detached or has already had its WM_NCDESTROY.
    if (!self) return ::DefWindowProcW(hWnd, msg, wParam, lParam);
    LRESULT result = 0;
    BOOL handled = kxwin::DispatchToMap(self, hWnd, msg, wParam, lParam, result);
    // Also replaces any result set by a handler that then cleared bHandled.
    if (!handled) result = self->DefWindowProc(msg, wParam, lParam);
    // Comes after the default processing, which still needs m_hWnd. WM_NCDESTROY is the last
    // message of a window, so the binding ends here.
    if (msg == WM_NCDESTROY) {
      ::SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
      self->m_hWnd = nullptr;
      self->OnFinalMessage(hWnd);
    }
    return result;
  }

 protected:
  HWND CreateImpl(ATOM atom, HWND parent, const RECT& rc, LPCWSTR name, DWORD style, DWORD exStyle,
                  HMENU idOrMenu, LPVOID param) {
    // Refuses an unregistered class, and an object that already has a window, whose handle would
    // otherwise be lost.
    if (!atom || this->m_hWnd) return nullptr;
    HWND h = kxwin::CreateBound(this, [&] {
      return ::CreateWindowExW(exStyle, MAKEINTATOM(atom), name, style, rc.left, rc.top, rc.right - rc.left,
                               rc.bottom - rc.top, parent, idOrMenu, ::GetModuleHandleW(nullptr), param);
    });
    // A window may have been bound and then refused by its own creation messages; its handle must
    // not remain in the object.
    if (!h) this->m_hWnd = nullptr;
    return h;
  }
};

template <class T, class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImpl : public CWindowImplBaseT<TBase, TWinTraits> {
 public:
  // Gives each T its own class record with a generated name. A T that declares its own overrides
  // this one, because Create asks through T.
  DECLARE_WND_CLASS(nullptr)

  static DWORD GetWndStyle(DWORD style) { return TWinTraits::GetWndStyle(style); }
  static DWORD GetWndExStyle(DWORD exStyle) { return TWinTraits::GetWndExStyle(exStyle); }

  HWND Create(HWND parent, RECT rc, LPCWSTR name = nullptr, DWORD style = 0, DWORD exStyle = 0,
              UINT_PTR idOrMenu = 0, LPVOID param = nullptr) {
    // The first Create registers the class and later ones reuse the atom. Styles are also asked
    // through T, so a derived class can change them by declaring functions of the same names.
    ATOM atom = T::GetWndClassInfo().Register(&CWindowImplBaseT<TBase, TWinTraits>::WindowProc);
    style = T::GetWndStyle(style);
    exStyle = T::GetWndExStyle(exStyle);
    return this->CreateImpl(atom, parent, rc, name, style, exStyle, reinterpret_cast<HMENU>(idOrMenu), param);
  }
};
