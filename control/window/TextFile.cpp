// SimpleFile, LoadTextFile and the control's OpenTextFile.
#include "TextFile.h"

#include <cstring>
#include <memory>
#include <new>

#include "EditColorImpl.h"

int SimpleFile::Open(const wchar_t* path, uint32_t flags) {
  Close();
  if (!path) return 0;
  static const DWORD kAccess[4] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE, 0};
  DWORD access = kAccess[flags & 0x3];
  DWORD share;
  switch (flags & 0x70) {
    case 0x10: share = 0; break;
    case 0x20: share = FILE_SHARE_READ; break;
    case 0x30: share = FILE_SHARE_WRITE; break;
    case 0x40: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    default: share = (flags & 0x3) == 0 ? FILE_SHARE_READ : 0; break;
  }
  SECURITY_ATTRIBUTES sa = {};
  sa.nLength = sizeof(sa);
  sa.lpSecurityDescriptor = nullptr;
  sa.bInheritHandle = (flags & 0x80) ? FALSE : TRUE;
  DWORD creation = OPEN_EXISTING;
  if (flags & 0x1000) creation = (flags & 0x2000) ? OPEN_ALWAYS : CREATE_ALWAYS;
  HANDLE h = ::CreateFileW(path, access, share, &sa, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  m_handle = h;
  m_owned = 1;
  return 1;
}

uint32_t SimpleFile::Read(void* buffer, uint32_t count) {
  if (count == 0 || m_handle == INVALID_HANDLE_VALUE) return 0;
  DWORD got = 0;
  if (!::ReadFile(m_handle, buffer, count, &got, nullptr)) return 0;
  return got;
}

uint64_t SimpleFile::GetLength() {
  if (m_handle == INVALID_HANDLE_VALUE) return UINT64_MAX;
  LARGE_INTEGER zero = {}, here = {}, end = {};
  if (!::SetFilePointerEx(m_handle, zero, &here, FILE_CURRENT)) return UINT64_MAX;
  if (!::SetFilePointerEx(m_handle, zero, &end, FILE_END)) return UINT64_MAX;
  ::SetFilePointerEx(m_handle, here, nullptr, FILE_BEGIN);
  return static_cast<uint64_t>(end.QuadPart);
}

void SimpleFile::Close() {
  if (m_handle != INVALID_HANDLE_VALUE && m_owned) ::CloseHandle(m_handle);
  m_handle = INVALID_HANDLE_VALUE;
  m_owned = 0;
}

namespace {

bool SeekTo(SimpleFile& file, uint64_t offset) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  return ::SetFilePointerEx(file.m_handle, at, nullptr, FILE_BEGIN) != 0;
}

void AppendUnits(TextBuffer& text, uint32_t& done, const KxChar* units, uint32_t count) {
  if (count == 0) return;
  text.SetLength(done + count);
  text.Write(done, units, count, 1);
  done += count;
}

// Text after the byte-order mark: (size - 2) / 2 units; a short read keeps what arrived.
uint32_t LoadUtf16(TextBuffer& text, SimpleFile& file, uint64_t size) {
  uint32_t n = static_cast<uint32_t>((size - 2) / 2);
  if (n == 0) return 0;
  std::unique_ptr<KxChar[]> units(new (std::nothrow) KxChar[n]());
  if (!units) return 0;
  uint32_t got = file.Read(units.get(), n * 2) / 2;
  uint32_t done = 0;
  AppendUnits(text, done, units.get(), got);
  return done;
}

// Bytes of the code page in chunks of at most 128. Each chunk is converted in pieces of
// whole characters found with IsDBCSLeadByteEx, so the file offset moves by exactly the
// bytes converted: a 0 byte is skipped, a lead byte cut by the chunk's end is read again
// at the start of the next chunk, and an invalid pair cannot shift later offsets. A short
// read or the end of the file ends the load.
uint32_t LoadAnsi(TextBuffer& text, SimpleFile& file, uint64_t size, UINT codePage) {
  const uint32_t kChunk = 128;
  char in[kChunk + 1];
  KxChar out[2 * kChunk];
  uint32_t done = 0;
  uint64_t offset = 0;
  while (offset < size) {
    if (!SeekTo(file, offset)) break;
    uint64_t rest = size - offset;
    uint32_t want = rest < kChunk ? static_cast<uint32_t>(rest) : kChunk;
    std::memset(in, 0, sizeof(in));
    uint32_t got = file.Read(in, want);
    if (got == 0) break;
    bool last = got < want || offset + got >= size;
    uint32_t i = 0;
    bool held = false;
    while (i < got && !held) {
      if (in[i] == 0) {
        ++i;
        continue;
      }
      uint32_t start = i;
      while (i < got && in[i] != 0) {
        if (!::IsDBCSLeadByteEx(codePage, static_cast<BYTE>(in[i]))) {
          ++i;
        } else if (i + 1 < got) {
          i += in[i + 1] != 0 ? 2 : 1;
        } else if (!last) {
          held = true;
          break;
        } else {
          ++i;
        }
      }
      if (i > start) {
        int c = ::MultiByteToWideChar(codePage, 0, in + start, static_cast<int>(i - start), out,
                                      static_cast<int>(sizeof(out) / sizeof(out[0])));
        if (c > 0) AppendUnits(text, done, out, static_cast<uint32_t>(c));
      }
    }
    offset += i;
    if (last) break;
  }
  return done;
}

}  // namespace

uint32_t LoadTextFileInCodePage(TextBuffer& text, const wchar_t* path, UINT codePage) {
  text.Clear();
  if (!path) return 0;
  SimpleFile file;
  if (!file.Open(path, 0)) return 0;
  uint64_t size = file.GetLength();
  if (size == 0 || size >= kMaxTextFileSize) return 0;
  unsigned char mark[2] = {0, 0};
  if (file.Read(mark, 2) < 2) return 0;
  if (mark[0] == 0xFF && mark[1] == 0xFE) return LoadUtf16(text, file, size);
  return LoadAnsi(text, file, size, codePage);
}

uint32_t LoadTextFile(TextBuffer& text, const wchar_t* path) { return LoadTextFileInCodePage(text, path, CP_ACP); }

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::ClearDocument() {
  m_lock.Lock();
  m_text.Clear();
  m_styleRuns.Clear();
  m_objectRuns.Clear();
  m_lines.ResetLines();
  m_nLength = 0;
  m_nCaret = 0;
  m_nFirstRow = 0;
  m_undo.Clear();
  CollapseSelectionToCaret();
  m_lock.Unlock();
}

// A selection, anchor or dragged item left from an old text could reach past a new one,
// and a later deletion would then wrap its length.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::CollapseSelectionToCaret() {
  m_nSelStart = m_nCaret;
  m_nSelLength = 0;
  m_nAnchor = m_nCaret;
  m_nItemStart = m_nCaret;
  m_nItemEnd = m_nCaret;
}

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::OpenTextFile(const KxChar* path, int32_t reserved, uint32_t caret) {
  (void)reserved;
  if (!path || !m_bCreated) return;
  m_lock.Lock();
  ClearDocument();
  UpdateScrollBar();
  m_nLength = LoadTextFile(m_text, path);
  m_nCaret = caret < m_nLength ? caret : m_nLength;
  CollapseSelectionToCaret();
  EnsureCaretVisible();
  m_lock.Unlock();
  ::InvalidateRect(this->m_hWnd, nullptr, TRUE);
}

template void KX_EDIT_INSTANCE::ClearDocument();
template void KX_EDIT_INSTANCE::CollapseSelectionToCaret();
template void KX_EDIT_INSTANCE::OpenTextFile(const KxChar*, int32_t, uint32_t);
