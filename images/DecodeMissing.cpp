#include "ImageFrames.h"

// GIF and PNG are recognised but not decoded yet.
int DecodeGif(ImageFrames&, const uint8_t*, size_t) { return 0; }
int DecodePng(ImageFrames&, const uint8_t*, size_t) { return 0; }
