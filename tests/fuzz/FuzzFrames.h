// What every image fuzz target asserts of a decode: a result of 0 or 1, and after 1 only
// whole frames, whose rows are as long as their headers say. Anything else aborts.
#pragma once

#include <cstdlib>

#include "ImageFrames.h"

inline void CheckDecode(int result, ImageFrames& frames) {
  if (result != 0 && result != 1) abort();
  if (result == 1) {
    for (const ImageFrame& f : frames.m_frames) {
      const KxBitmapInfoHeader* h = f.Header();
      if (!h || h->biWidth < 0) abort();
      const uint32_t table = h->biCompression == 3 ? 12 : ColorTableBytes(h->biBitCount);
      if (f.header.size() < sizeof(KxBitmapInfoHeader) + table) abort();
      if (h->biCompression == 1 || h->biCompression == 2) {
        if (f.bits.size() != f.size) abort();
      } else if (f.bits.size() < DibImageBytes(h->biBitCount, static_cast<uint32_t>(h->biWidth), FrameRows(*h))) {
        abort();
      }
    }
  }
  ClearFrames(frames);
}
