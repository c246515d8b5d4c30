// Loading images from files, module resources and memory into ImageFrames, and fitting a
// frame into a size bound (GDI side).
#pragma once

#include <vector>

#include "ImageFrames.h"

// Each decodes into `frames` (emptied first) and, with `fit` and a bound, shrinks every
// frame into the bound; 1 or 0. A frame that still exceeds the bound after fitting fails
// the load.
int LoadImageFile(ImageFrames& frames, const wchar_t* path, int fit, const KxSize* bound);
int LoadImageResource(ImageFrames& frames, const wchar_t* name, const wchar_t* type, int fit, const KxSize* bound);
int LoadImageFromMemory(ImageFrames& frames, const uint8_t* data, size_t size, int fit, const KxSize* bound);

// Shrinks one frame into the bound. The header block (header and colour table) gets the
// new width and a positive height; the new rows go to `outBits`, which stays empty when
// the frame is left alone or a side became 0. Always 1.
int FitFrame(KxBitmapInfoHeader* header, const uint8_t* bits, const KxSize* bound, std::vector<uint8_t>* outBits,
             int keepAspect);
