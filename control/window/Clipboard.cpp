// The clipboard side of CEditColorT: Copy and the formats it places, Cut, Paste in its
// order of preference, and the clipboard calls (ClipboardIo.h) that they share.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "ClipboardIo.h"
#include "EditColorImpl.h"
#include "ImportedImagePath.h"
#include "RtfWriter.h"

namespace {

// A clipboard viewer or a program that reads what was just placed holds the clipboard
// open for a moment; after this many tries, a little apart, the operation gives up.
const int kOpenAttempts = 5;
const DWORD kOpenPauseMs = 20;

// "Rich Text Format" goes on the clipboard only for selections up to this many units.
const uint32_t kMaxRtfCopyUnits = 10240;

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
  int copied = 1;
  try {
    if ((m_dwOptions & OptionCopyRtf) && length <= kMaxRtfCopyUnits) CopyRtfToClipboard(start, length);
    CopyStyledTextToClipboard(start, length);
  } catch (const std::bad_alloc&) {
    // No form without the others: a paste would take the one that is there for the whole.
    ::EmptyClipboard();
    copied = 0;
  }
  ::CloseClipboard();
  return copied;
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::CopyRtfToClipboard(uint32_t start, uint32_t length) {
  // The RTF with the text as raw ANSI bytes, and one NUL byte after it.
  std::vector<char> rtf;
  const uint32_t n = WriteClipboardRtf(start, length, rtf, RtfRawAnsi);
  if (n) PlaceBytes(m_uRtfFormat, rtf.data(), n, size_t(n) + 1);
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

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::Cut() {
  KxLockGuard hold(m_lock);
  // The selection is checked under the lock, and one left past the end of the text is
  // cut back to it.
  const uint32_t start = std::min(m_nSelStart, m_nLength);
  const uint32_t length = std::min(m_nSelLength, m_nLength - start);
  if (m_nLength == 0 || length == 0) return;
  // Text that did not reach the clipboard (another program held it) is not deleted.
  if (!Copy()) return;
  m_nSelStart = start;
  m_nSelLength = length;
  Delete(true, true);
  EnsureCaretVisible();
  UpdateCaret(1);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::Paste() {
  KxLockGuard hold(m_lock);
  if (!OpenClipboardPatiently(this->m_hWnd)) return;
  {
    const ClipboardView rtf(m_uRtfFormat), block(m_uStyledFormat), wide(CF_UNICODETEXT), ansi(CF_TEXT);
    // Texts as long as their memory holds them, up to their first NUL.
    const KxChar* wideText = reinterpret_cast<const KxChar*>(wide.Bytes());
    const size_t wideUnits = ClipboardWideLength(wide.Bytes(), wide.Size());
    const char* ansiText = reinterpret_cast<const char*>(ansi.Bytes());
    const size_t ansiBytes = ClipboardAnsiLength(ansi.Bytes(), ansi.Size());
    int done = 0;
    // What the process has no memory for is not pasted: each form takes back what it had
    // begun, and no other form is tried then.
    try {
      if (block.Size()) done = PasteStyledBlock(ansiText, ansiBytes, wideText, wideUnits, block.Bytes(), block.Size());
      // RTF that the reader refuses (word processors write style sheets, info groups and
      // pictures) leaves the plain text that came with it.
      if (!done && rtf.Size()) done = PasteRtf(reinterpret_cast<const char*>(rtf.Bytes()), rtf.Size());
      if (!done) PasteStyledBlock(ansiText, ansiBytes, wideText, wideUnits, nullptr, 0);
    } catch (const std::bad_alloc&) {
      m_rtfReader.Reset();
    }
  }
  ::CloseClipboard();
}

KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::PasteStyledBlock(const char* ansi, size_t ansiBytes, const KxChar* wide, size_t wideUnits,
                                    const uint8_t* block, size_t blockSize) {
  KxLockGuard hold(m_lock);
  if (block && blockSize) {
    // A block that is not valid whole is treated as absent.
    StyledPasteBlock contents;
    if (!DecodeStyledBlock(block, blockSize, wide, wideUnits, ansi, ansiBytes, &contents)) return 0;
    return InsertPasted(contents.m_text, contents.m_length, &contents);
  }
  std::vector<KxChar> converted;
  if (wide && wideUnits) return InsertPasted(wide, static_cast<uint32_t>(wideUnits), nullptr);
  if (!ansi || !ansiBytes) return 0;
  KxAnsiToWide(ansi, ansiBytes, converted);
  if (converted.empty()) return 0;
  return InsertPasted(converted.data(), static_cast<uint32_t>(converted.size()), nullptr);
}

KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::InsertPasted(const KxChar* text, uint32_t n, const StyledPasteBlock* styled) {
  if (!text || n == 0 || n > UINT32_MAX - m_nLength) return 0;
  const EditStart start = NoteEditStart();
  UndoStep* step = nullptr;
  uint32_t p = 0, d = 0;
  try {
    InsertPastedRecorded(text, n, styled, step, p, d);
  } catch (const std::bad_alloc&) {
    AbandonEdit(step, start);
    throw;
  }
  m_nCaret = p + n;
  m_nAnchor = m_nCaret;
  RelayoutEdit(p, d, n, 0);
  LayOutAfterEdit([&] {
    UpdateCaret(1);
    EnsureCaretVisible();
    UpdateCaret(1);
  });
  m_undo.FitBudget();
  return 1;
}

// InsertPasted's edit of the document: its step handed back in `step` as soon as it is
// opened, the insertion's position in `p` and the units the selection took in `d`.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::InsertPastedRecorded(const KxChar* text, uint32_t n, const StyledPasteBlock* styled,
                                         UndoStep*& step, uint32_t& p, uint32_t& d) {
  p = std::min(m_nCaret, m_nLength);
  d = 0;
  if (m_nSelLength) {
    EnsureLayoutBefore(std::min(m_nSelStart + m_nSelLength, m_nLength));
    d = DeleteSelectionOrChar(true, false, step);
    p = std::min(m_nCaret, m_nLength);
  } else {
    EnsureLayoutBefore(p);
  }
  if (!step) m_undo.NewStep(&step);
  UndoDocument doc = Document();
  InsertRecorded(doc, step, p, text, n);
  if (styled) {
    // The pasted range takes the block's styles only: first none, then each item's.
    ClearStylesRecorded(doc, step, p, n, 1);
    // Each face name of the block is resolved once, and images are placed up to the
    // import's number.
    std::unordered_map<std::basic_string<KxChar>, int32_t> faces;
    uint32_t newFaces = 0, lookups = 0, images = 0;
    for (const StyledPasteItem& item : styled->m_items) {
      const uint32_t at = p + item.start;
      if (item.kind == StyledItemStyle) {
        StyleRecord style = item.style;
        if (item.HasName()) {
          // The name as the table would store it (its first 31 units) keys the cache.
          const std::basic_string<KxChar> name(styled->GetName(item), std::min<uint32_t>(item.nameUnits, 31));
          auto known = faces.find(name);
          if (known == faces.end()) known = faces.emplace(name, ImportedFaceIndex(name.c_str(), &newFaces)).first;
          style.SetFontIndex(known->second);
        }
        MakeStyleUndo(at, item.length, &style, UndoHistory::NewRecord(step));
        m_styleRuns.SetStyleRange(at, item.length, &style, 0);
      } else if (images < kMaxImportedImages) {
        const int32_t id = ImportedImageId(styled->GetName(item), item.nameUnits, &lookups);
        if (id == -1) continue;  // its space stays plain text
        ++images;
        MakeObjectUndo(at, id, UndoHistory::NewRecord(step), item.length);
        m_objectRuns.SetObjectRange(at, item.length, ObjectImage, id, 1);
      }
    }
    m_styleRuns.Normalize();
  }
}

KX_EDIT_TEMPLATE
int32_t KX_EDIT_CLASS::ImportedImageId(const KxChar* path, size_t count, uint32_t* lookups) {
  if (!path || count == 0 || count > INT32_MAX || !m_pGlobalData) return -1;
  ImageTable& images = m_pGlobalData->m_imageTable;
  std::vector<KxChar> key(path, path + count);
  if (std::find(key.begin(), key.end(), KxChar(0)) != key.end()) return -1;
  key.push_back(0);
  int id = -1;
  if (images.FindIdByName(key.data(), &id)) return id;
  std::vector<KxChar> usable;
  if (*lookups >= kMaxImportedImages || !CheckImportedImagePath(path, static_cast<int32_t>(count), usable)) return -1;
  ++*lookups;
  return images.AddImage(usable.data());
}

KX_EDIT_TEMPLATE
int32_t KX_EDIT_CLASS::ImportedFaceIndex(const KxChar* name, uint32_t* newFaces) {
  if (!name || !name[0] || !m_pGlobalData) return -1;
  FontNameTable& fonts = m_pGlobalData->m_fontNames;
  uint32_t index = 0;
  if (!fonts.Find(name, &index)) {
    if (*newFaces >= kMaxImportedFaces) return -1;
    ++*newFaces;
    index = fonts.FindOrAdd(name);
  }
  return index <= 0xFFFF ? static_cast<int32_t>(index) : -1;
}

template int KX_EDIT_INSTANCE::Copy();
template void KX_EDIT_INSTANCE::CopyRtfToClipboard(uint32_t, uint32_t);
template void KX_EDIT_INSTANCE::CopyStyledTextToClipboard(uint32_t, uint32_t);
template void KX_EDIT_INSTANCE::CollectStyledItems(uint32_t, uint32_t, StyledBlockWriter&);
template void KX_EDIT_INSTANCE::Cut();
template void KX_EDIT_INSTANCE::Paste();
template int KX_EDIT_INSTANCE::PasteStyledBlock(const char*, size_t, const KxChar*, size_t, const uint8_t*, size_t);
template int KX_EDIT_INSTANCE::InsertPasted(const KxChar*, uint32_t, const StyledPasteBlock*);
template int32_t KX_EDIT_INSTANCE::ImportedImageId(const KxChar*, size_t, uint32_t*);
template int32_t KX_EDIT_INSTANCE::ImportedFaceIndex(const KxChar*, uint32_t*);
template void KX_EDIT_INSTANCE::InsertPastedRecorded(const KxChar*, uint32_t, const StyledPasteBlock*, UndoStep*&,
                                                     uint32_t&, uint32_t&);
