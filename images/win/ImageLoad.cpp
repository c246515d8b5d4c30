#include "ImageLoad.h"

namespace {

int WithinBound(const ImageFrames& frames, const KxSize* bound) {
  for (const ImageFrame& frame : frames.m_frames) {
    const KxBitmapInfoHeader* h = frame.Header();
    if (!h) return 0;
    const int64_t w = h->biWidth, ht = FrameRows(*h);
    if (w < 0 || w > bound->cx || ht > bound->cy) return 0;
  }
  return 1;
}

}  // namespace

int LoadImageFromMemory(ImageFrames& frames, const uint8_t* data, size_t size, int fit, const KxSize* bound) {
  const ImageType type = GetImageType(data, size);
  ClearFrames(frames);
  const int result = DecodeImage(frames, type, data, size);
  if (!result) return 0;
  frames.FitToBound(fit, bound);
  // A frame that could not be shrunk (a run-length BMP, or no memory for the DIB section)
  // would keep a size that later overflows the 16-bit line width: refuse the image.
  if (fit && bound && bound->cx > 1 && bound->cy > 1 && !WithinBound(frames, bound)) {
    ClearFrames(frames);
    return 0;
  }
  return result;
}

int LoadImageFile(ImageFrames& frames, const wchar_t* path, int fit, const KxSize* bound) {
  if (!path) return 0;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  // The whole size: a file of 4 GB or more cannot be mapped into this process at all.
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0 || static_cast<uint64_t>(size.QuadPart) > SIZE_MAX) {
    CloseHandle(file);
    return 0;
  }
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!mapping) {
    CloseHandle(file);
    return 0;
  }
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  int result = 0;
  if (view) {
    result = LoadImageFromMemory(frames, static_cast<const uint8_t*>(view), static_cast<size_t>(size.QuadPart), fit,
                                 bound);
    UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
  CloseHandle(file);
  return result;
}

int LoadImageResource(ImageFrames& frames, const wchar_t* name, const wchar_t* type, int fit, const KxSize* bound) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(module, name, type);
  if (!info) return 0;
  HGLOBAL res = LoadResource(module, info);
  if (!res) return 0;
  const DWORD size = SizeofResource(module, info);
  const void* bytes = LockResource(res);
  if (!bytes) {
    FreeResource(res);
    return 0;
  }
  return LoadImageFromMemory(frames, static_cast<const uint8_t*>(bytes), size, fit, bound);
}
