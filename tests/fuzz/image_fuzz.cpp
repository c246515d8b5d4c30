// Fuzz target: the format sniffer and whichever decoder it picks, on one input, as the
// image table runs them on a file.
#include <cstdint>

#include "FuzzFrames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ImageFrames frames;
  CheckDecode(DecodeImage(frames, GetImageType(data, size), data, size), frames);
  return 0;
}
