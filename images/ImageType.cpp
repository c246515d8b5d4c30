#include "ImageFrames.h"

ImageType GetImageType(const uint8_t* data, size_t size) {
  if (!data || size < 10) return ImageUnknown;
  const uint8_t* b = data;
  if (b[0] == 0x42 && b[1] == 0x4D) return ImageBmp;
  if (b[0] == 0x44 && b[1] == 0x44 && b[2] == 0x53 && b[3] == 0x20) return ImageDds;
  // Start of image, then any marker (or a fill byte before one): files begin with APP0
  // (JFIF), APP1 (Exif), APP13, APP14 (Adobe), a quantisation table and more.
  if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF && b[3] != 0x00) return ImageJpeg;
  if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8' && (b[4] == '9' || b[4] == '7') && b[5] == 'a')
    return ImageGif;
  if (b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') return ImagePng;
  // A TGA header of a kind the decoder reads: no colour map, uncompressed true colour or
  // grey, and a pixel depth of 8, 24 or 32 in byte 16, which only a header of at least 17
  // bytes has.
  if (size > 16 && b[1] == 0 && (b[2] == 2 || b[2] == 3) && (b[16] == 8 || b[16] == 24 || b[16] == 32))
    return ImageTga;
  return ImageUnknown;
}

int DecodeImage(ImageFrames& frames, ImageType type, const uint8_t* data, size_t size) {
  switch (type) {
    case ImageBmp:
      return DecodeBmp(frames, data, size);
    case ImageJpeg:
      return DecodeJpeg(frames, data, size);
    case ImageGif:
      return DecodeGif(frames, data, size);
    case ImagePng:
      return DecodePng(frames, data, size);
    case ImageTga:
      return DecodeTga(frames, data, size);
    default:
      return 0;
  }
}
