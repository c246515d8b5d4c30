// GIF87a/GIF89a decoder: one frame of the whole logical screen per image of the file, each
// image composed over the frame before it as the previous image's disposal method left
// it. Frames are 8-bit with the colour table of their pixels; once kept pixels can no
// longer be named in the table of a later image (a local colour table), the canvas is
// kept in colour and the frames from there on are 32-bit. Makes no window or GDI calls.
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
  // `consumed` 0. An extension is its introducer and label followed by data sub-blocks up
  // to a zero-length one, every one of which is skipped (-2 when the chain is cut short);
  // of the graphic control extension the first sub-block is read. ReadImage returns 1,
  // with nothing made, when the image's frame would go past the frame budget.
  int ReadHeader(const uint8_t* p, size_t left, size_t& consumed);
  int ReadGraphicControl(const uint8_t* p, size_t left, size_t& consumed);
  int ReadPlainTextExtension(const uint8_t* p, size_t left, size_t& consumed);
  int ReadApplicationExtension(const uint8_t* p, size_t left, size_t& consumed);
  int ReadCommentExtension(const uint8_t* p, size_t left, size_t& consumed);
  int ReadOtherExtension(const uint8_t* p, size_t left, size_t& consumed);
  int ReadImage(const uint8_t* p, size_t left, size_t& consumed);

  // Turns the current image's code stream (`length` bytes) into palette indices: index
  // number k of the image goes to `out` at its place in the part of the image that lies
  // on the screen (image rows in display order, `m_clipWidth` bytes each). Returns the
  // number of indices the stream supplied, at most width x height.
  uint64_t DecodeLzw(uint8_t* out, const uint8_t* data, size_t length);

  // Applies the previous image's disposal to the canvas, composes the image's indices
  // (`m_clipWidth` x `m_clipHeight` of them, display order) over it and appends the frame.
  // 0; 1 when the frame would go past the budget (nothing appended); -7 when memory runs
  // out.
  int ComposeFrame(const uint8_t* indices, ImageFrames& frames);

  uint16_t m_colorCount = 0;
  uint16_t m_screenWidth = 0;
  uint16_t m_screenHeight = 0;
  uint8_t m_backgroundIndex = 0;  // of the logical screen descriptor
  bool m_hasGlobalTable = false;
  uint16_t m_clearCode = 0;
  uint8_t m_firstCodeWidth = 0;
  KxRgbQuad m_global[256] = {};   // the global colour table (all 0 when the file has none)
  KxRgbQuad m_palette[256] = {};  // the current image's: the global one, its local entries over it
  int16_t m_transparentIndex = -1;
  uint16_t m_delay = 0;
  uint8_t m_disposal = 0;  // of the next image: 2 back to the background, 3 back to what was there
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

  // What a disposed rectangle, and the first canvas outside its image, goes back to: the
  // transparent colour of the image when it has one (shown as that entry, like the
  // image's own transparent pixels in the first frame), else the screen's background
  // colour. `index` names it in the image's colour table.
  struct Background {
    KxRgbQuad colour;
    uint8_t index;
  };
  Background BackgroundOfImage() const;
  // An entry of the canvas table with this colour (`preferred` when it has it), or -1.
  int CanvasIndexOf(const KxRgbQuad& colour, uint8_t preferred) const;
  // From palette indices to 32-bit colours. These three return 0 when done, -7 when
  // memory runs out and 1 when a colour frame would go past the frame budget (the canvas
  // is left as it was).
  int CanvasToColour();
  // Fills a rectangle of the screen with the background.
  int FillCanvas(uint32_t left, uint32_t top, uint32_t width, uint32_t height, const Background& b);
  // Lets the canvas be named by the current image's table: its pixels renumbered into it,
  // or the canvas turned to colour when a kept colour is not in it.
  int AdoptImagePalette(bool everyPixelReplaced);
  // Copies a rectangle of the canvas into `saved`, or `saved` back into the rectangle.
  void CopyRect(uint32_t left, uint32_t top, uint32_t width, uint32_t height, bool save);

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
  uint64_t m_frameBytes = 0;    // bytes of the frames made so far

  // The screen as composed so far: bottom-up rows, palette indices into m_canvasPalette,
  // or 32-bit blue, green, red, 0 once m_colour is set.
  std::vector<uint8_t> m_canvas;
  bool m_started = false;  // the first image has been composed
  bool m_colour = false;
  KxRgbQuad m_canvasPalette[256] = {};
  // The disposal that the last image leaves for the next one, with its rectangle.
  uint8_t m_lastDisposal = 0;
  uint32_t m_lastLeft = 0, m_lastTop = 0, m_lastWidth = 0, m_lastHeight = 0;
  Background m_lastBackground = {};
  std::vector<uint8_t> m_saved;  // the rectangle as it was before the last image (disposal 3)
};
