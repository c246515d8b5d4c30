// Text files: SimpleFile, the small file-handle wrapper, and LoadTextFile, which reads a
// UTF-16LE file with its byte-order mark or a file in the ANSI code page into a
// TextBuffer. The control's OpenTextFile (TextFile.cpp) replaces its document with one.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>

#include "TextBuffer.h"

class SimpleFile {
 public:
  HANDLE m_handle = INVALID_HANDLE_VALUE;
  uint8_t m_owned = 0;

  SimpleFile() = default;
  ~SimpleFile() {
    if (m_handle != INVALID_HANDLE_VALUE && m_owned) ::CloseHandle(m_handle);
  }
  SimpleFile(const SimpleFile&) = delete;
  SimpleFile& operator=(const SimpleFile&) = delete;

  // 1 when the file is open, else 0. Flags: access in bits 0x3 (0 read, 1 write, 2 both,
  // 3 none), sharing in 0x70, 0x80 not inheritable, 0x1000 create (0x2000 with it: open
  // or create). 0 opens an existing file for reading, shared for reading.
  int Open(const wchar_t* path, uint32_t flags);
  // Bytes read; 0 for a count of 0 or a failed read.
  uint32_t Read(void* buffer, uint32_t count);
  // The file size, or UINT64_MAX when it cannot be found; the position is kept.
  uint64_t GetLength();
  void Close();
};

// Files of this size or more are not loaded (a document's length is 32-bit).
constexpr uint64_t kMaxTextFileSize = 0x100000000ull;

// Results of reading a text file (ReadTextFile) and of the control's OpenTextFile.
enum TextFileResult : int {
  TextFileTooLarge = -1,   // too large for the process: nothing was loaded
  TextFileNotOpened = 0,   // OpenTextFile without a path or a window: nothing was done
  TextFileRead = 1,        // the text is loaded; empty for a path that cannot be opened, an
                           // empty file, or one shorter than two bytes
  TextFileOpened = TextFileRead
};

// Clears `text` and loads the file at `path` into it, the ANSI code page being `codePage`
// (CP_ACP: the system's, which may be UTF-8), with its length in `*length`: TextFileRead,
// or TextFileTooLarge (`text` empty) for a file of 4 GB or more or one whose text the
// process has no memory for.
int ReadTextFile(TextBuffer& text, const wchar_t* path, UINT codePage, uint32_t* length);
// ReadTextFile's length (0 for a file too large).
uint32_t LoadTextFile(TextBuffer& text, const wchar_t* path);
// The same with the code page of non-UTF-16 files given (LoadTextFile uses CP_ACP).
uint32_t LoadTextFileInCodePage(TextBuffer& text, const wchar_t* path, UINT codePage);
