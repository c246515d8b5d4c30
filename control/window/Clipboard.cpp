// The clipboard side of CEditColorT: Copy and the formats it places, and the clipboard
// calls (ClipboardIo.h) that Copy, Cut and Paste share.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ClipboardIo.h"
#include "EditColorImpl.h"

namespace {

// A clipboard viewer or a program that reads what was just placed holds the clipboard
// open for a moment; after this many tries, a little apart, the operation gives up.
const int kOpenAttempts = 5;
const DWORD kOpenPauseMs = 20;

}  // namespace

int OpenClipboardPatiently(HWND owner) {
  for (int i = 0; i < kOpenAttempts; ++i) {
    if (::OpenClipboard(owner)) return 1;
    if (i + 1 < kOpenAttempts) ::Sleep(kOpenPauseMs);
  }
  return 0;
}

HGLOBAL AllocClipboardMemory(size_t size, uint8_t** bytes) {
  *bytes = nullptr;
  HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (!memory) return nullptr;
  *bytes = static_cast<uint8_t*>(::GlobalLock(memory));
  if (!*bytes) {
    ::GlobalFree(memory);
    return nullptr;
  }
  return memory;
}

int PlaceClipboardMemory(UINT format, HGLOBAL memory) {
  if (!memory) return 0;
  ::GlobalUnlock(memory);
  if (::SetClipboardData(format, memory)) return 1;
  ::GlobalFree(memory);
  return 0;
}

ClipboardView::ClipboardView(UINT format) {
  if (!format) return;
  m_handle = ::GetClipboardData(format);
  if (!m_handle) return;
  m_bytes = static_cast<const uint8_t*>(::GlobalLock(m_handle));
  m_size = m_bytes ? ::GlobalSize(m_handle) : 0;
}

ClipboardView::~ClipboardView() {
  if (m_bytes) ::GlobalUnlock(m_handle);
}

namespace {

// Places `aSize` bytes from `a`, then zero bytes up to `total`, under `format`.
int PlaceBytes(UINT format, const void* a, size_t aSize, size_t total) {
  uint8_t* bytes = nullptr;
  HGLOBAL memory = AllocClipboardMemory(total, &bytes);
  if (!memory) return 0;
  if (aSize) std::memcpy(bytes, a, aSize);
  return PlaceClipboardMemory(format, memory);
}

}  // namespace

KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::Copy() {
  KxLockGuard hold(m_lock);
  // A selection left past the end of the text is cut back to the text.
  const uint32_t start = std::min(m_nSelStart, m_nLength);
  const uint32_t length = std::min(m_nSelLength, m_nLength - start);
  if (m_nLength == 0 || length == 0) return 0;
  if (!OpenClipboardPatiently(this->m_hWnd)) return 0;
  ::EmptyClipboard();
  CopyStyledTextToClipboard(start, length);
  ::CloseClipboard();
  return 1;
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::CopyStyledTextToClipboard(uint32_t start, uint32_t length) {
  // The texts end at the selection's first NUL unit, and so do the items: none of them
  // may count past the text that travels with them.
  std::vector<KxChar> text(static_cast<size_t>(length) + 2, 0);
  const uint32_t got = m_text.GetText(start, text.data(), length);
  const uint32_t units = static_cast<uint32_t>(KxStrLen(text.data(), got));

  StyledBlockWriter items;
  CollectStyledItems(start, units, items);
  if (items.GetCount()) {
    const size_t size = items.GetBlockSize();
    uint8_t* bytes = nullptr;
    HGLOBAL memory = size ? AllocClipboardMemory(size, &bytes) : nullptr;
    if (memory) {
      items.Write(bytes, size);
      PlaceClipboardMemory(m_uStyledFormat, memory);
    }
  }

  std::vector<char> ansi;
  const size_t bytes = KxWideToAnsi(text.data(), units, ansi);
  PlaceBytes(CF_TEXT, ansi.data(), bytes, bytes + 2);  // its NUL and one more
  PlaceBytes(CF_UNICODETEXT, text.data(), 2 * size_t(units), 2 * size_t(units) + 2);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::CollectStyledItems(uint32_t start, uint32_t length, StyledBlockWriter& out) {
  if (start > m_nLength) return;
  const uint32_t end = start + std::min(length, m_nLength - start);
  StyleRecord base;
  GetDefaultBaseStyle(&base);
  // Style pass: every run piece, and every gap when the base style is not plain.
  for (uint32_t p = start; p < end;) {
    StyleRecord style = base;
    uint32_t remaining = 0;
    m_styleRuns.GetStyleAt(p, &style, &remaining, nullptr);
    if (remaining == 0) break;  // nothing is known past the text's end
    const uint32_t piece = std::min(remaining, end - p);
    if (style.flags) {
      const StyledItem item = StyleItemFromRecord(p - start, piece, style);
      uint32_t font = 0;
      if (style.GetFontIndex(&font) && m_pGlobalData) {
        KxChar face[32];
        m_pGlobalData->m_fontNames.GetName(font, face);
        out.Add(item, face, static_cast<uint32_t>(KxStrLen(face, 31)));
      } else {
        out.Add(item, nullptr, 0);
      }
    }
    p += piece;
  }
  // Object pass: every object piece, an image with the path the image table holds for it.
  for (uint32_t p = start; p < end;) {
    int32_t kind = 0, value = 0;
    uint32_t remaining = 0;
    const int inRun = m_objectRuns.GetObjectAt(p, &kind, &value, &remaining, nullptr);
    if (remaining == 0) break;
    const uint32_t piece = std::min(remaining, end - p);
    if (inRun) {
      const StyledItem item = ObjectItem(p - start, piece, static_cast<uint32_t>(kind), value);
      const KxChar* path = nullptr;
      uint32_t index = 0;
      if (kind == ObjectImage && m_pGlobalData && m_pGlobalData->m_imageTable.FindById(value, &index))
        path = m_pGlobalData->m_imageTable.GetImagePath(value);
      out.Add(item, path, path ? static_cast<uint32_t>(KxStrLen(path)) : 0);
    }
    p += piece;
  }
}

template int KX_EDIT_INSTANCE::Copy();
template void KX_EDIT_INSTANCE::CopyStyledTextToClipboard(uint32_t, uint32_t);
template void KX_EDIT_INSTANCE::CollectStyledItems(uint32_t, uint32_t, StyledBlockWriter&);
