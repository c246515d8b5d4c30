// GIF87a/GIF89a decoder: one 8-bit frame of the whole logical screen per image of the
// file, each image composed over the frame before it. Makes no window or GDI calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ImageFrames.h"

class GifDecoder {
 public:
  // Codes of the LZW dictionary: 12-bit codes, so 4096 of them.
  static constexpr uint32_t kMaxCodes = 4096;
  // Bytes that the frames of one file may take together (pixels and headers); decoding
  // ends, keeping the frames made so far, before a frame that would go past it.
  static constexpr uint64_t kDefaultFrameBudget = 2 * kMaxImagePixels;

  // 1 when the file was read to its end or to a block that ends decoding, 0 on failure.
  // Frames appended before a failure stay in `frames`.
  int Decode(const uint8_t* data, size_t size, ImageFrames& frames);

  // Block readers: 0 with the block's length in `consumed`, or a negative code with
  // `consumed` 0.
  int ReadHeader(const uint8_t* p, size_t left, size_t& consumed);
  int ReadGraphicControl(const uint8_t* p, size_t left, size_t& consumed);
  int ReadPlainTextExtension(const uint8_t* p, size_t left, size_t& consumed);
  int ReadApplicationExtension(const uint8_t* p, size_t left, size_t& consumed);
  int ReadCommentExtension(const uint8_t* p, size_t left, size_t& consumed);
  int ReadImage(const uint8_t* p, size_t left, size_t& consumed);

  // Turns the current image's code stream (`length` bytes) into palette indices: index
  // number k of the image goes to `out` at its place in the part of the image that lies
  // on the screen (image rows in display order, `m_clipWidth` bytes each). Returns the
  // number of indices the stream supplied, at most width x height.
  uint64_t DecodeLzw(uint8_t* out, const uint8_t* data, size_t length);

  // Composes the canvas from the previous frame and the image's indices (`m_clipWidth` x
  // `m_clipHeight` of them, display order) and appends the frame. 0, or -7 when memory
  // runs out.
  int ComposeFrame(const uint8_t* indices, ImageFrames& frames);

  uint16_t m_colorCount = 0;
  uint16_t m_screenWidth = 0;
  uint16_t m_screenHeight = 0;
  uint16_t m_clearCode = 0;
  uint8_t m_firstCodeWidth = 0;
  KxRgbQuad m_palette[256] = {};
  int16_t m_transparentIndex = -1;
  uint16_t m_delay = 0;
  uint16_t m_interlaced = 0;
  uint16_t m_imageLeft = 0;
  uint16_t m_imageTop = 0;
  uint16_t m_imageWidth = 0;
  uint16_t m_imageHeight = 0;

  // The part of the current image on the screen: its first columns and rows.
  uint32_t m_clipWidth = 0;
  uint32_t m_clipHeight = 0;

  uint64_t m_frameBudget = kDefaultFrameBudget;

 private:
  // Writes `count` indices starting with image index number m_outCount.
  void Put(const uint8_t* indices, uint32_t count);
  // Display row of a stored row of the current image.
  uint32_t DisplayRow(uint32_t storedRow) const;

  // LZW dictionary for codes clear + 2 up to 4095: the code of the string's prefix, the
  // last index, the first index and the length.
  uint16_t m_prefix[kMaxCodes] = {};
  uint8_t m_suffix[kMaxCodes] = {};
  uint8_t m_first[kMaxCodes] = {};
  uint16_t m_length[kMaxCodes] = {};
  uint8_t m_stack[kMaxCodes] = {};

  // Output of the current image.
  uint8_t* m_out = nullptr;
  uint64_t m_outCount = 0;  // indices written so far
  uint64_t m_outLimit = 0;  // indices after which nothing more can land on the screen

  ImageFrames* m_frames = nullptr;
  size_t m_firstFrame = 0;      // frames in the list before this decode began
  uint64_t m_frameBytes = 0;    // bytes of the frames made so far
};
