// Opening a link or an image with the program that Windows has registered for an
// extension: reading the shell's open command from the registry, deciding what may be
// handed over, quoting it as one command-line argument and starting the program.
#pragma once

#include <cstdint>
#include <string>

#include "KxPlatform.h"

// Units of a registry value as read here (260 bytes with the terminating NUL), and of a
// whole command line; a command line that would not fit is refused.
enum : uint32_t { RegValueUnits = 130, CommandLineUnits = 520 };

// The result of a start: above 31 when the program was started.
enum : int { OpenRefused = 0, OpenStartFailed = 2, OpenStarted = 33 };

// Reads the default value (REG_SZ, or REG_EXPAND_SZ with its environment variables
// expanded) of `subkey` under `root` into `out` (RegValueUnits units, always
// NUL-terminated). 0, or the registry error with `out` untouched: a missing key or value,
// a value of another type, or one longer than the buffer, as stored or once expanded.
long ReadRegDefault(const KxChar* subkey, HKEY root, KxChar* out);

// The text of a link as it may be handed to a browser: 1 with `out` the link to open,
// 0 when it is not a link that may be opened. http:// and https:// links are taken as
// they stand, www. links become http://www., file:// links only when they name a path on
// a local drive. Anything holding a control character, a lone surrogate, or a UNC or
// device path is refused. Spaces, quotes, backslashes and other characters that are not
// URL-safe are percent-encoded (non-ASCII as UTF-8), as is a '%' that starts no escape.
int PrepareLinkForOpening(const KxChar* text, size_t length, std::wstring& out);

// An image's file path as it may be handed over: 1 with `out` the path when it names a
// file on a local drive ("X:\..." or "X:/..."), 0 for a resource key ("Res:\\..."), a UNC
// or device path, a relative path, or one holding a control character or a quote.
int PrepareImagePathForOpening(const KxChar* path, std::wstring& out);

// Appends `arg` to `cmd` as one argument in double quotes, escaped so that
// CommandLineToArgvW gives it back unchanged.
void AppendQuotedArgument(std::wstring& cmd, const std::wstring& arg);

// Composes the command line from a registered open command and an argument: the command
// is cut at the first "%1" that stands in double quotes (before the opening quote), else at
// the first "%1", else kept whole, and the quoted argument goes at the cut. `program`
// receives the program the command names (its first token, unquoted). 1, or 0 when the
// command names no program, names a command interpreter or a batch file (which would
// parse the argument again by rules of its own), or the result would not fit
// CommandLineUnits units with its NUL.
int ComposeOpenCommand(const KxChar* command, const std::wstring& arg, std::wstring& cmdLine, std::wstring& program);

// Starts the program registered under HKEY_CLASSES_ROOT for `extension` (".htm" for
// links, any other for image files) with `argument` as its one argument, after the
// checks above (links for ".htm", local file paths otherwise). Does not wait for the
// program. OpenStarted; OpenStartFailed when the program could not be started; OpenRefused
// when the registry lookup fails or the argument or command line is refused.
int OpenWithAssociatedProgram(const KxChar* extension, const KxChar* argument);
