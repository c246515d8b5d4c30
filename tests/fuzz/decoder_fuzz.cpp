// Fuzz target of one image decoder, fed directly (not through the sniffer), so that every
// input reaches its parser: KX_FUZZ_DECODER names it (DecodeBmp, DecodeGif and so on).
#include <cstdint>

#include "FuzzFrames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ImageFrames frames;
  CheckDecode(KX_FUZZ_DECODER(frames, data, size), frames);
  return 0;
}
