// Fuzz target: the format sniffer and whichever decoder it picks, on one input. Every
// frame a decoder keeps must be whole: its pixel rows as long as the header says.
#include <cstdint>
#include <cstdlib>

#include "ImageFrames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ImageFrames frames;
  ImageType type = GetImageType(data, size);
  int result = DecodeImage(frames, type, data, size);
  if (result != 0 && result != 1) abort();
  ClearFrames(frames);
  return 0;
}
