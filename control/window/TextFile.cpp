// SimpleFile, LoadTextFile and the control's OpenTextFile.
#include "TextFile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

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

// Text after the byte-order mark: (size - 2) / 2 units, read in pieces straight into the
// blocks (no buffer of the text's size); a short read keeps what arrived.
uint32_t LoadUtf16(TextBuffer& text, SimpleFile& file, uint64_t size) {
  const uint32_t n = static_cast<uint32_t>((size - 2) / 2);
  const uint32_t kPiece = 32768;
  std::vector<KxChar> units(std::min(n, kPiece));
  uint32_t done = 0;
  while (done < n) {
    const uint32_t want = std::min(n - done, kPiece);
    const uint32_t got = file.Read(units.data(), want * 2) / 2;
    AppendUnits(text, done, units.data(), got);
    if (got < want) break;
  }
  return done;
}

// Bytes of a UTF-8 sequence by its first byte; 1 for a byte that starts none.
uint32_t Utf8SequenceBytes(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 1;
}

// Whether `c` may follow the bytes before it at place k of a sequence that starts with
// `lead`: a continuation byte, in the narrower range after E0, ED, F0 and F4 that keeps out
// overlong forms, surrogates and values past U+10FFFF.
bool Utf8Follows(unsigned char lead, uint32_t k, unsigned char c) {
  unsigned char low = 0x80, high = 0xBF;
  if (k == 1) {
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  return c >= low && c <= high;
}

// The bytes of the character that starts at in[i] (not 0) when all of them lie in
// [i, got); 0 when the end of the bytes cuts it. A lead byte of a double-byte code page
// takes the byte after it unless that is 0. In UTF-8 a lead byte takes the bytes that may
// follow it up to its sequence's length; a sequence broken off before that is converted
// as it is (the conversion makes U+FFFD of it, the same with or without what follows),
// only one that the end may have cut waits.
uint32_t WholeCharBytes(const char* in, uint32_t i, uint32_t got, UINT codePage, bool utf8) {
  if (utf8) {
    const unsigned char lead = static_cast<unsigned char>(in[i]);
    const uint32_t need = Utf8SequenceBytes(lead);
    uint32_t k = 1;
    while (k < need && i + k < got && Utf8Follows(lead, k, static_cast<unsigned char>(in[i + k]))) ++k;
    return k < need && i + k == got ? 0 : k;
  }
  if (!::IsDBCSLeadByteEx(codePage, static_cast<BYTE>(in[i]))) return 1;
  if (i + 1 == got) return 0;
  return in[i + 1] != 0 ? 2 : 1;
}

// Bytes of the code page in chunks of at most 128. Each chunk is converted in pieces of
// whole characters (WholeCharBytes), so the file offset moves by exactly the bytes
// converted: a 0 byte is skipped, a character cut by the chunk's end is read again at the
// start of the next chunk, and an invalid pair cannot shift later offsets. A short read
// or the end of the file ends the load. The ANSI code page may be UTF-8 ("Unicode UTF-8
// for worldwide language support"), whose characters are found by their own rule.
uint32_t LoadAnsi(TextBuffer& text, SimpleFile& file, uint64_t size, UINT codePage) {
  const uint32_t kChunk = 128;
  char in[kChunk + 1];
  KxChar out[2 * kChunk];
  if (codePage == CP_ACP) codePage = ::GetACP();
  const bool utf8 = codePage == CP_UTF8;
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
        uint32_t bytes = WholeCharBytes(in, i, got, codePage, utf8);
        if (bytes == 0 && !last) {
          held = true;
          break;
        }
        i += bytes ? bytes : got - i;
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

int ReadTextFile(TextBuffer& text, const wchar_t* path, UINT codePage, uint32_t* length) {
  *length = 0;
  text.Clear();
  if (!path) return TextFileRead;
  SimpleFile file;
  if (!file.Open(path, 0)) return TextFileRead;
  const uint64_t size = file.GetLength();
  if (size == UINT64_MAX) return TextFileRead;
  // Its units could not be counted in 32 bits, nor held by a 32-bit process.
  if (size >= kMaxTextFileSize) return TextFileTooLarge;
  if (size == 0) return TextFileRead;
  unsigned char mark[2] = {0, 0};
  if (file.Read(mark, 2) < 2) return TextFileRead;
  try {
    if (mark[0] == 0xFF && mark[1] == 0xFE)
      *length = LoadUtf16(text, file, size);
    else
      *length = LoadAnsi(text, file, size, codePage);
  } catch (const std::bad_alloc&) {
    text.Clear();
    *length = 0;
    return TextFileTooLarge;
  }
  return TextFileRead;
}

uint32_t LoadTextFileInCodePage(TextBuffer& text, const wchar_t* path, UINT codePage) {
  uint32_t length = 0;
  ReadTextFile(text, path, codePage, &length);
  return length;
}

uint32_t LoadTextFile(TextBuffer& text, const wchar_t* path) { return LoadTextFileInCodePage(text, path, CP_ACP); }

KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::ClearDocument() {
  KxLockGuard g(m_lock);
  m_text.Clear();
  ClearAllButText();
}

// Everything of the document but its text: the runs, the lines, the caret and the first
// row, the undo history and the selection.
KX_EDIT_TEMPLATE
void KX_EDIT_CLASS::ClearAllButText() {
  m_styleRuns.Clear();
  m_objectRuns.Clear();
  m_lines.ResetLines();
  m_nLength = 0;
  m_nCaret = 0;
  m_nFirstRow = 0;
  m_undo.Clear();
  CollapseSelectionToCaret();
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

// The file is read into a buffer of its own first: the document changes only once the
// whole text is there.
KX_EDIT_TEMPLATE
int KX_EDIT_CLASS::OpenTextFile(const KxChar* path, int32_t reserved, uint32_t caret) {
  (void)reserved;
  if (!path || !m_bCreated) return TextFileNotOpened;
  KxLockGuard g(m_lock);
  uint32_t length = 0;
  {
    TextBuffer loaded;
    if (ReadTextFile(loaded, path, CP_ACP, &length) == TextFileTooLarge) return TextFileTooLarge;
    m_text.Swap(loaded);
  }
  ClearAllButText();
  UpdateScrollBar();
  m_nLength = length;
  m_nCaret = caret < m_nLength ? caret : m_nLength;
  CollapseSelectionToCaret();
  EnsureCaretVisible();
  ::InvalidateRect(this->m_hWnd, nullptr, TRUE);
  return TextFileOpened;
}

template void KX_EDIT_INSTANCE::ClearDocument();
template void KX_EDIT_INSTANCE::ClearAllButText();
template void KX_EDIT_INSTANCE::CollapseSelectionToCaret();
template int KX_EDIT_INSTANCE::OpenTextFile(const KxChar*, int32_t, uint32_t);
