// Which image paths that arrive from outside (RTF, a clipboard block) the control opens:
// a local drive path ("C:\dir\a.png") or a key of the program's own resources
// ("Res:\\name\type"). Network and device paths (\\host\share, //host/share, \\?\, \\.\,
// a DOS device name such as CON or COM1 in any component), relative paths and paths with
// a stream colon are refused: opening \\host\share would hand the user's credentials to
// that host and block the control for tens of seconds under its lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KxPlatform.h"

// The most images one import or paste registers; later ones go in as plain text.
const uint32_t kMaxImportedImages = 10000;

// 1 when `path` (count units, or up to its NUL when count is negative) may be opened,
// with the form to open in `usable` (every "/" turned into "\", NUL-terminated); else 0.
int CheckImportedImagePath(const KxChar* path, int32_t count, std::vector<KxChar>& usable);
