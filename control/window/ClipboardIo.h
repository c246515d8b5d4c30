// The clipboard calls that Copy, Cut and Paste share: opening it when another program
// holds it for a moment, placing movable memory that is freed when the clipboard refuses
// it, and reading one format's bytes between GetClipboardData and CloseClipboard.
#pragma once

#include <cstddef>
#include <cstdint>

#include "KxPlatform.h"  // windows.h

// OpenClipboard for `owner`, tried a few times a little apart while another program
// holds the clipboard open; 1 when open, 0 when it stayed held.
int OpenClipboardPatiently(HWND owner);

// Zero-filled movable memory of `size` bytes, locked, its bytes in `*bytes`; null when it
// cannot be had.
HGLOBAL AllocClipboardMemory(size_t size, uint8_t** bytes);
// Unlocks `memory` and places it under `format`; the clipboard owns it from then on. When
// the clipboard refuses it, the memory is freed here. 1 when placed.
int PlaceClipboardMemory(UINT format, HGLOBAL memory);

// The bytes of one format of the open clipboard, locked for reading while the view lives
// (it must go before CloseClipboard); no bytes and size 0 when the format is absent.
class ClipboardView {
 public:
  explicit ClipboardView(UINT format);
  ~ClipboardView();
  ClipboardView(const ClipboardView&) = delete;
  ClipboardView& operator=(const ClipboardView&) = delete;
  const uint8_t* Bytes() const { return m_bytes; }
  size_t Size() const { return m_size; }

 private:
  HGLOBAL m_handle = nullptr;
  const uint8_t* m_bytes = nullptr;
  size_t m_size = 0;
};
