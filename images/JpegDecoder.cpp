// JPEG/JFIF and Exif files through libjpeg: one top-down frame, 24-bit blue, green, red
// for grey and colour files, 32-bit blue, green, red, alpha for four-component (CMYK and
// YCCK) files.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "ImageFrames.h"

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

namespace {

// libjpeg's own working memory (the coefficient buffers of progressive files): enough for
// a 40-megapixel 4:2:0 picture; beyond it the decode fails instead of exhausting the
// address space of the process.
constexpr long kJpegWorkMemory = 128L << 20;

struct JpegErrors {
  jpeg_error_mgr pub;
  jmp_buf jump;
  int truncated;
};

struct JpegJob {
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  std::vector<uint8_t> bits;
  std::vector<uint8_t> firstRow;
  uint32_t width;
  uint32_t height;
  uint32_t channels;  // of the frame: 3 or 4
  uint32_t stride;
};

// The default handler ends the process: return to the decoder's entry instead.
void OnError(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }

// Warnings are silent, except that a scan cut short ends the decode as a cut file: the
// data ran out (libjpeg then makes up an end of image), or a marker came before the scan's
// data was complete ("premature end of data segment"). libjpeg would go on filling the
// rest of the picture with nothing, at the full cost of decoding it.
void OnMessage(j_common_ptr cinfo, int level) {
  auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
  if (level < 0 && (e->pub.msg_code == JWRN_JPEG_EOF || e->pub.msg_code == JWRN_HIT_MARKER)) {
    e->truncated = 1;
    longjmp(e->jump, 1);
  }
}

void OnOutput(j_common_ptr) {}

int Decompress(JpegJob* job, const uint8_t* data, size_t size) {
  jpeg_decompress_struct* c = &job->cinfo;
  c->err = jpeg_std_error(&job->errors.pub);
  job->errors.pub.error_exit = OnError;
  job->errors.pub.emit_message = OnMessage;
  job->errors.pub.output_message = OnOutput;
  job->errors.truncated = 0;
  if (setjmp(job->errors.jump)) {
    jpeg_destroy_decompress(c);
    return 0;
  }
  jpeg_create_decompress(c);
  c->mem->max_memory_to_use = kJpegWorkMemory;
  jpeg_mem_src(c, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(c, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(c);
    return 0;
  }
  switch (c->num_components) {
    case 1:
    case 3:
      c->out_color_space = JCS_EXT_BGR;
      job->channels = 3;
      break;
    case 4:
      c->out_color_space = JCS_CMYK;
      job->channels = 4;
      break;
    default:
      jpeg_destroy_decompress(c);
      return 0;
  }
  job->width = c->image_width;
  job->height = c->image_height;
  const uint64_t pixels = static_cast<uint64_t>(job->width) * job->height;
  if (pixels == 0 || pixels > kMaxImagePixels) {
    jpeg_destroy_decompress(c);
    return 0;
  }
  job->stride = DibStride(job->channels * 8, job->width);
  jpeg_start_decompress(c);
  if (c->output_components != static_cast<int>(job->channels) || c->output_width != job->width ||
      c->output_height != job->height) {
    jpeg_destroy_decompress(c);
    return 0;
  }
  // The first row is decoded before the picture's buffer is made, so that a file whose
  // data ends at once costs no more than its first row.
  JSAMPROW first = nullptr;
  if (!ResizeBuffer(job->firstRow, job->stride) || !(first = job->firstRow.data()) ||
      jpeg_read_scanlines(c, &first, 1) != 1 ||
      !ResizeBuffer(job->bits, static_cast<size_t>(job->stride) * job->height)) {
    jpeg_destroy_decompress(c);
    return 0;
  }
  std::memcpy(job->bits.data(), job->firstRow.data(), job->stride);
  while (c->output_scanline < job->height) {
    JSAMPROW row = job->bits.data() + static_cast<size_t>(c->output_scanline) * job->stride;
    if (jpeg_read_scanlines(c, &row, 1) != 1 || job->errors.truncated) {
      jpeg_destroy_decompress(c);
      return 0;
    }
  }
  jpeg_finish_decompress(c);
  const int truncated = job->errors.truncated;
  jpeg_destroy_decompress(c);
  return !truncated;
}

// CMYK as stored by Adobe applications (inverted: 255 is no ink) to blue, green, red and
// an opaque alpha.
void CmykToBgra(std::vector<uint8_t>& bits, uint32_t width, uint32_t height, uint32_t stride) {
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* p = bits.data() + static_cast<size_t>(y) * stride;
    for (uint32_t x = 0; x < width; ++x, p += 4) {
      const uint32_t c = p[0], m = p[1], ye = p[2], k = p[3];
      p[0] = static_cast<uint8_t>((2 * ye * k + 255) / 510);
      p[1] = static_cast<uint8_t>((2 * m * k + 255) / 510);
      p[2] = static_cast<uint8_t>((2 * c * k + 255) / 510);
      p[3] = 0xFF;
    }
  }
}

}  // namespace

int DecodeJpeg(ImageFrames& frames, const uint8_t* data, size_t size) {
  if (!data || size == 0) return 0;
  JpegJob job{};
  if (!Decompress(&job, data, size)) return 0;
  if (job.channels == 4) CmykToBgra(job.bits, job.width, job.height, job.stride);

  KxBitmapInfoHeader header = {};
  header.biSize = sizeof(header);
  header.biWidth = static_cast<int32_t>(job.width);
  header.biHeight = -static_cast<int32_t>(job.height);
  header.biPlanes = 1;
  header.biBitCount = static_cast<uint16_t>(job.channels * 8);
  const uint32_t bytes = static_cast<uint32_t>(job.bits.size());
  return frames.AttachFrame(&header, job.bits.data(), bytes, 1, nullptr, &job.bits);
}
