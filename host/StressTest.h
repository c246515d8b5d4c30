// Random edits of the host's control: the colour tables, the text pieces, one random
// edit, and the stress-test thread that makes one every 50 ms until told to stop.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>

#include "EditColor.h"
#include "KxString.h"

extern const COLORREF HighlightColors[6];
extern const COLORREF TextColors[6];
extern const wchar_t* const TextPieces[5];

// Who makes the edit: the stress-test thread or the SingTest button on the window thread.
enum RandomEditCaller { EditFromThread, EditFromSingTest };

// One random edit of `edit` (op = rand() % 10); `text` is the caller's text, to which an
// insertion appends its pieces. Holds the control lock for the whole edit, so the length
// and selection it reads stay valid for the calls that follow. Returns the op.
int RandomEdit(CEditColor& edit, CString& text, RandomEditCaller caller);

// The line the thread writes after a pass: "runcount:%d, Operate Is:%d, %d, %d\r\n" with
// the pass count, the op and the control lock's count and depth.
void FormatPassLine(wchar_t* out, size_t capacity, int pass, int op, const RecursiveLock& lock);
