// RTF in and out of CEditColorT: the writer over the control's document (GetRtf and the
// clipboard's RTF), and the import of RTF at the selection as one undoable edit, with
// its styles and its images.
#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

#include "DocumentEdit.h"
#include "EditColorImpl.h"
#include "ImageTable.h"
#include "ImportedImagePath.h"
#include "RtfWriter.h"

namespace {

// The control's document as the writer reads it: the containers through their own locks.
template <class C>
class ControlRtfDocument : public RtfDocument {
 public:
  explicit ControlRtfDocument(C& control) : m_c(control) {}
  uint32_t GetTextLength() override { return m_c.m_nLength; }
  int GetStyleAt(uint32_t position, StyleRecord* record, uint32_t* remaining) override {
    return m_c.m_styleRuns.GetStyleAt(position, record, remaining, nullptr);
  }
  int GetStyleSteps(uint32_t position, uint32_t end, const StyleRecord& gap, std::vector<StyleStep>& out) override {
    return m_c.m_styleRuns.WalkStyles(position, end, gap, out);
  }
  int GetObjectAt(uint32_t position, int32_t* kind, int32_t* value, uint32_t* remaining) override {
    if (position > m_c.m_nLength) return 0;
    return m_c.m_objectRuns.GetObjectAt(position, kind, value, remaining, nullptr);
  }
  uint32_t GetText(uint32_t position, KxChar* dest, uint32_t count) override {
    return m_c.m_text.GetText(position, dest, count);
  }
  void GetFaceName(uint32_t index, KxChar out[32]) override {
    out[0] = 0;
    if (m_c.m_pGlobalData) m_c.m_pGlobalData->m_fontNames.GetName(index, out);
  }
  int GetImagePath(int32_t id, std::vector<KxChar>& out) override {
    if (!m_c.m_pGlobalData) return 0;
    const KxChar* path = m_c.m_pGlobalData->m_imageTable.GetImagePath(id);
    if (!path) return 0;
    out.insert(out.end(), path, path + KxStrLen(path));
    return 1;
  }
  const StyleRecord& GetDefaultStyle() override { return m_c.m_defaultStyle; }

 private:
  C& m_c;
};

}  // namespace

KX_EDIT_TEMPLATE
uint32_t KX_EDIT_CLASS::WriteRtf(uint32_t start, uint32_t length, std::vector<char>& out, int rawAnsi) {
  ControlRtfDocument<CEditColorT> doc(*this);
  return WriteRtfDocument(doc, start, length, out, rawAnsi);
}

KX_EDIT_TEMPLATE
uint32_t KX_EDIT_CLASS::WriteClipboardRtf(uint32_t start, uint32_t length, std::vector<char>& out, int rawAnsi) {
  return WriteRtf(start, length, out, rawAnsi);
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::GetRtf(uint32_t start, uint32_t length, CString& out) {
  KxLockGuard guard(m_lock);
  if (start >= m_nLength)
    start = m_nLength, length = 0;
  else
    length = std::min(length, m_nLength - start);
  // RTF that the process has no memory for comes out empty.
  std::vector<char> bytes;
  try {
    WriteRtf(start, length, bytes, 0);
  } catch (const std::bad_alloc&) {
    out = CString();
    return;
  }
  const size_t n = std::find(bytes.begin(), bytes.end(), 0) - bytes.begin();
  // Converted straight into the string's own buffer in one call: no sequence of ANSI bytes
  // gives more UTF-16 units than it has bytes.
  CString wide;
  if (n > 0 && n <= 0x7FFFFFFF) {
    const int size = static_cast<int>(n);
    wchar_t* dest = wide.TryGetBufferSetLength(size);
    const int units = dest ? MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, dest, size) : 0;
    if (dest) wide.ReleaseBuffer(std::max(units, 0));
  }
  out = wide;
}

KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::ParseRtfString(const KxChar* text, uint32_t length) {
  if (!text) return 0;
  std::vector<char> bytes;
  KxWideToAnsi(text, KxStrLen(text, length), bytes);
  if (m_rtfReader.ParseRtf(bytes.data(), bytes.size()) == 0 && m_rtfReader.GetRunCount() > 0) return 1;
  m_rtfReader.Reset();
  return 0;
}

KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::ConvertRtfRun(uint32_t i, StyledItem* item, std::vector<KxChar>& text, RtfImportCache& cache) {
  const RtfRun* run = m_rtfReader.GetRun(i);
  if (!run || !item) return 0;
  text.clear();
  if (run->imageIndex != 0) {
    *item = ObjectItem(0, 0, ObjectImage, -1);
    // One look-up per image entry and at most kMaxImportedImages of them per import, each
    // from a local drive path or the program's own resources; at most as many images placed.
    auto known = cache.imageIds.find(run->imageIndex);
    int32_t id = -1;
    if (known != cache.imageIds.end()) {
      id = known->second;
    } else {
      std::vector<KxChar> path;
      if (m_rtfReader.FindImagePath(run->imageIndex, path))
        id = ImportedImageId(path.data(), path.size(), &cache.imageLookups);
      cache.imageIds.emplace(run->imageIndex, id);
    }
    if (id != -1) {
      if (cache.images < kMaxImportedImages)
        ++cache.images;
      else
        id = -1;
    }
    item->object.value = id;
    text.push_back(0x20);
    return 1;
  }
  StyleRecord style;
  RtfFormatToStyle(m_rtfReader, run->format, GetDefaultTextColor(), GetDefaultBackColor(), &style, nullptr);
  if (m_pGlobalData) {
    // One face look-up per font number (a face name may be as long as the input, so it is
    // never copied per run), and a bounded number of new faces.
    auto known = cache.fontIndexes.find(run->format.fontNumber);
    int32_t index = -1;
    if (known != cache.fontIndexes.end()) {
      index = known->second;
    } else {
      std::vector<KxChar> face;
      if (m_rtfReader.FindFontName(run->format.fontNumber, face) && !face.empty()) {
        face.push_back(0);
        index = ImportedFaceIndex(face.data(), &cache.faces);
      }
      cache.fontIndexes.emplace(run->format.fontNumber, index);
    }
    if (index >= 0) style.SetFontIndex(index);
  }
  *item = StyleItemFromRecord(0, 0, style);
  const KxChar* units = m_rtfReader.GetRunText(*run);
  text.assign(units, units + run->textLength);
  return 1;
}

// The reader's runs as items over one buffer of their texts, back to back.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::CollectRtfInsertion(std::vector<StyledItem>& items, std::vector<KxChar>& buffer) {
  RtfImportCache cache;
  std::vector<KxChar> text;
  const uint32_t runs = m_rtfReader.GetRunCount();
  items.reserve(runs);
  buffer.reserve(static_cast<size_t>(m_rtfReader.GetFlushedCount()) + 16);
  for (uint32_t i = 0; i < runs; ++i) {
    StyledItem item;
    item.Zero();
    if (!ConvertRtfRun(i, &item, text, cache)) continue;
    item.start = static_cast<uint32_t>(buffer.size());
    item.length = static_cast<uint32_t>(text.size());
    items.push_back(item);
    buffer.insert(buffer.end(), text.begin(), text.end());
  }
}

// The items and their text go in at the selection: its step handed back in `step` as soon
// as it is opened, the insertion's position in `p`, the units the selection took in `d`
// and the units inserted in `n`.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::InsertRtfItems(const std::vector<StyledItem>& items, const std::vector<KxChar>& buffer,
                                   UndoStep*& step, uint32_t& p, uint32_t& d, uint32_t& n) {
  p = std::min(m_nCaret, m_nLength);
  d = 0;
  if (m_nSelLength) {
    p = std::min(m_nSelStart, m_nLength);
    EnsureLayoutBefore(std::min(m_nSelStart + m_nSelLength, m_nLength));
    d = DeleteSelectionOrChar(true, false, step);
    p = std::min(m_nCaret, m_nLength);
  }
  if (!d) EnsureLayoutBefore(p);
  n = static_cast<uint32_t>(std::min<size_t>(buffer.size(), 0xFFFFFFFFu - m_nLength));

  UndoDocument doc = Document();
  if (n) {
    if (!step) m_undo.NewStep(&step);
    InsertRecorded(doc, step, p, buffer.data(), n);
    // The inserted range takes the document's styles only: first none, recorded so that
    // Redo clears it too (an image's placeholder and text without a style item would
    // otherwise take the style of the run they land in), then each style item's.
    ClearStylesRecorded(doc, step, p, n, 1);
  }
  m_nCaret = p + n;
  for (const StyledItem& item : items) {
    if (item.length == 0 || item.start >= n) continue;
    const uint32_t at = p + item.start, length = std::min(item.length, n - item.start);
    if (item.kind == StyledItemStyle) {
      StyleRecord style = StyleRecordFromItem(item);
      if (step) MakeStyleUndo(at, length, &style, UndoHistory::NewRecord(step));
      if (style.flags)
        m_styleRuns.SetStyleRange(at, length, &style, 0);
      else
        m_styleRuns.ClearStyleRange(at, length, 0);
    } else if (item.object.value != -1) {
      if (step) MakeObjectUndo(at, item.object.value, UndoHistory::NewRecord(step), length);
      m_objectRuns.SetObjectRange(at, length, static_cast<int32_t>(item.object.objectKind), item.object.value, 1);
    }
  }
  m_styleRuns.Normalize();
}

// What needs memory for the input's size is made before the document changes; an import
// whose memory cannot be had is taken back whole and its std::bad_alloc passed on.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::InsertRtfRuns() {
  KxLockGuard guard(m_lock);
  std::vector<StyledItem> items;
  std::vector<KxChar> buffer;
  CollectRtfInsertion(items, buffer);
  const EditStart start = NoteEditStart();
  UndoStep* step = nullptr;
  uint32_t p = 0, d = 0, n = 0;
  try {
    InsertRtfItems(items, buffer, step, p, d, n);
  } catch (const std::bad_alloc&) {
    AbandonEdit(step, start);
    throw;
  }
  RelayoutEdit(p, d, n, 0);
  // Runs with no text leave the gap of the deleted selection: the caret goes before a pair
  // that the units beside it form.
  if (n == 0) SnapToCharBoundary(m_nCaret, 0);
  LayOutAfterEdit([&] {
    {
      KxLockGuard again(m_lock);
      EnsureLayout(m_nCaret);
      uint32_t line = 0;
      {
        KxLockGuard lines(m_lines.m_lock);
        line = m_lines.LineFromPosition(m_nCaret, 0);
      }
      EnsureLineVisible(line);
    }
    m_nAnchor = m_nCaret;
    UpdateCaret(1);
  });
  m_undo.FitBudget();
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::InsertRtf(const KxChar* text, uint32_t length) {
  KxLockGuard guard(m_lock);
  try {
    if (!ParseRtfString(text, length)) return;
    InsertRtfRuns();
  } catch (const std::bad_alloc&) {
    // Nothing was inserted; what the reader had parsed goes.
    m_rtfReader.Reset();
  }
}

KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::PasteRtf(const char* bytes, size_t size) {
  if (!bytes || size == 0) return 0;
  KxLockGuard guard(m_lock);
  // The clipboard's bytes up to the first NUL, if they hold one.
  const char* nul = static_cast<const char*>(std::memchr(bytes, 0, size));
  if (nul) size = static_cast<size_t>(nul - bytes);
  if (m_rtfReader.ParseRtf(bytes, size) != 0) return 0;
  // Runs whose texts are all empty insert nothing: the paste has not succeeded, and the
  // plain text beside the RTF is still to be tried.
  int units = 0;
  for (uint32_t i = 0; !units && i < m_rtfReader.GetRunCount(); ++i) {
    const RtfRun* run = m_rtfReader.GetRun(i);
    units = run->imageIndex != 0 || run->textLength != 0;
  }
  if (!units) return 0;
  InsertRtfRuns();
  return 1;
}

template uint32_t KX_EDIT_INSTANCE::WriteRtf(uint32_t, uint32_t, std::vector<char>&, int);
template uint32_t KX_EDIT_INSTANCE::WriteClipboardRtf(uint32_t, uint32_t, std::vector<char>&, int);
template void KX_EDIT_INSTANCE::GetRtf(uint32_t, uint32_t, CString&);
template int KX_EDIT_INSTANCE::ParseRtfString(const KxChar*, uint32_t);
template int KX_EDIT_INSTANCE::ConvertRtfRun(uint32_t, StyledItem*, std::vector<KxChar>&, RtfImportCache&);
template void KX_EDIT_INSTANCE::CollectRtfInsertion(std::vector<StyledItem>&, std::vector<KxChar>&);
template void KX_EDIT_INSTANCE::InsertRtfItems(const std::vector<StyledItem>&, const std::vector<KxChar>&, UndoStep*&,
                                               uint32_t&, uint32_t&, uint32_t&);
template void KX_EDIT_INSTANCE::InsertRtfRuns();
template void KX_EDIT_INSTANCE::InsertRtf(const KxChar*, uint32_t);
template int KX_EDIT_INSTANCE::PasteRtf(const char*, size_t);
