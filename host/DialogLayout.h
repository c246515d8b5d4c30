// DialogLayout: the resizing mixin of a dialog. It keeps the dialog's size at
// WM_INITDIALOG and, for every registered child, its rectangle then and two anchor
// points in 1/256 of the dialog's change of size; on WM_SIZE every edge of every child
// moves by its share of the change, always computed from the child's first rectangle.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <utility>
#include <vector>

struct LayoutChild {
  RECT base;          // rectangle at registration, dialog client coordinates
  RECT current;       // where the child was last placed
  HWND window;
  int32_t topLeftX;   // share of the width change that moves the left edge, in 1/256
  int32_t topLeftY;   // share of the height change that moves the top edge
  int32_t bottomRightX;
  int32_t bottomRightY;
  uint8_t isListBox;
  uint8_t redraw;
  uint8_t alwaysRedraw;
};

// One edge: base + anchor * change / 256, signed, rounded toward zero.
inline int32_t AnchoredEdge(int32_t base, int32_t anchor, int32_t change) { return base + anchor * change / 256; }

inline RECT AnchoredRect(const RECT& base, int32_t tlx, int32_t tly, int32_t brx, int32_t bry, int32_t dx,
                         int32_t dy) {
  RECT r;
  r.left = AnchoredEdge(base.left, tlx, dx);
  r.top = AnchoredEdge(base.top, tly, dy);
  r.right = AnchoredEdge(base.right, brx, dx);
  r.bottom = AnchoredEdge(base.bottom, bry, dy);
  return r;
}

typedef HDWP(WINAPI* DeferWindowPosFunction)(HDWP, HWND, HWND, int, int, int, int, UINT);
typedef BOOL(WINAPI* EndDeferWindowPosFunction)(HDWP);

template <class T>
class DialogLayout {
 public:
  RECT m_rcReference = {0, 0, 0, 0};
  std::vector<LayoutChild> m_layoutChildren;
  // How the batch of moves is made and ended (a test may put failing ones here).
  DeferWindowPosFunction m_pfnDeferWindowPos = ::DeferWindowPos;
  EndDeferWindowPosFunction m_pfnEndDeferWindowPos = ::EndDeferWindowPos;

  // Registers a child with its anchors; 1 when registered, 0 for a window that does not
  // exist (it is then never laid out).
  int AddChild(HWND child, POINT topLeft, POINT bottomRight) {
    if (!child || !::IsWindow(child)) return 0;
    LayoutChild c = {};
    wchar_t name[261] = {};
    ::GetClassNameW(child, name, 260);
    ::CharUpperW(name);
    DWORD style = static_cast<DWORD>(::GetWindowLongW(child, GWL_STYLE));
    if (lstrcmpW(name, L"BUTTON") == 0) {
      if (style & 0x7) ::SetWindowLongW(child, GWL_STYLE, static_cast<LONG>(style | WS_CLIPSIBLINGS));
    } else if (lstrcmpW(name, L"LISTBOX") == 0) {
      c.isListBox = 1;
    } else if (lstrcmpW(name, L"STATIC") == 0) {
      if (style & (SS_CENTERIMAGE | 0x3)) c.alwaysRedraw = 1;
    }
    WindowRectInDialog(child, &c.base);
    c.current = c.base;
    c.window = child;
    c.topLeftX = topLeft.x;
    c.topLeftY = topLeft.y;
    c.bottomRightX = bottomRight.x;
    c.bottomRightY = bottomRight.y;
    m_layoutChildren.push_back(c);
    return 1;
  }

  // WM_INITDIALOG: records the reference size and leaves the message to the dialog.
  LRESULT OnLayoutInitDialog(UINT, WPARAM, LPARAM, BOOL& handled) {
    WindowRectInDialog(Self(), &m_rcReference);
    handled = FALSE;
    return 0;
  }

  // WM_SIZE: lays the children out; a minimised or hidden-maximised dialog is ignored.
  LRESULT OnLayoutSize(UINT, WPARAM wParam, LPARAM, BOOL&) {
    if (wParam == SIZE_MINIMIZED || wParam == SIZE_MAXSHOW || wParam == SIZE_MAXHIDE) return 0;
    LayOutChildren();
    return 0;
  }

  void LayOutChildren() {
    if (m_layoutChildren.empty()) return;
    RECT now;
    WindowRectInDialog(Self(), &now);
    int32_t dx = (now.right - now.left) - (m_rcReference.right - m_rcReference.left);
    int32_t dy = (now.bottom - now.top) - (m_rcReference.bottom - m_rcReference.top);
    // The children whose moves wait in the batch, with their new rectangles: each is
    // recorded as placed only once the batch has ended well.
    std::vector<std::pair<LayoutChild*, RECT>> batch;
    HDWP defer = ::BeginDeferWindowPos(static_cast<int>(m_layoutChildren.size()));
    for (LayoutChild& c : m_layoutChildren) {
      RECT r = AnchoredRect(c.base, c.topLeftX, c.topLeftY, c.bottomRightX, c.bottomRightY, dx, dy);
      if (::EqualRect(&r, &c.current)) continue;
      NoteListBoxRedraw(c, r);
      if (defer)
        defer = m_pfnDeferWindowPos(defer, c.window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                    SWP_NOZORDER | SWP_NOACTIVATE);
      if (defer) {
        batch.push_back({&c, r});
      } else {
        // A failed handle takes the moves deferred so far with it: they and the rest are
        // made one by one.
        MoveAtOnce(batch);
        MoveChildAtOnce(c, r);
      }
    }
    if (defer) {
      if (m_pfnEndDeferWindowPos(defer)) {
        for (auto& b : batch) b.first->current = b.second;
      } else {
        MoveAtOnce(batch);
      }
    }
    for (LayoutChild& c : m_layoutChildren) {
      if (c.redraw || c.alwaysRedraw) {
        ::InvalidateRect(c.window, nullptr, TRUE);
        ::UpdateWindow(c.window);
      }
    }
  }

  // A window's rectangle in the dialog's client coordinates (the bottom-right corner is
  // converted only when the top-left one was).
  void WindowRectInDialog(HWND w, RECT* out) const {
    ::GetWindowRect(w, out);
    POINT* corners = reinterpret_cast<POINT*>(out);
    if (::ScreenToClient(Self(), &corners[0])) ::ScreenToClient(Self(), &corners[1]);
  }

 private:
  HWND Self() const { return static_cast<const T*>(this)->m_hWnd; }

  // A list box scrolled near its right end that changes width is repainted after the move.
  static void NoteListBoxRedraw(LayoutChild& c, const RECT& r) {
    c.redraw = 0;
    if (!c.isListBox) return;
    int widthChange = (r.right - r.left) - (c.current.right - c.current.left);
    int minPos = 0, maxPos = 0;
    ::GetScrollRange(c.window, SB_HORZ, &minPos, &maxPos);
    SCROLLINFO si = {};
    si.cbSize = sizeof(si);
    si.fMask = SIF_PAGE;
    if (::GetScrollInfo(c.window, SB_HORZ, &si)) maxPos -= static_cast<int>(si.nPage - 1u);
    if (maxPos > 0 && ::GetScrollPos(c.window, SB_HORZ) > maxPos - widthChange) c.redraw = 1;
  }

  // Moves a child now; it is recorded as placed when the move succeeded, so that a child
  // left where it was is moved again by the next layout.
  static void MoveChildAtOnce(LayoutChild& c, const RECT& r) {
    if (::SetWindowPos(c.window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       SWP_NOZORDER | SWP_NOACTIVATE))
      c.current = r;
  }

  static void MoveAtOnce(std::vector<std::pair<LayoutChild*, RECT>>& batch) {
    for (auto& b : batch) MoveChildAtOnce(*b.first, b.second);
    batch.clear();
  }
};
