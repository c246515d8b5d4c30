// Files of every kind that the decoders read, written from known pixels: the fixtures of
// the hostile-input sweeps and the seeds of the fuzz targets.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "GifWriter.h"
#include "ImageTestUtil.h"
#include "PngWriter.h"

namespace fixtures {

using gifw::GifBuilder;
using gifw::LzwOptions;

// Builds small BMP, TGA, GIF and PNG files in memory with the writers of the neighbouring headers
// and returns them by value. The three list functions share no state and can be called in any
// order. The GIF and PNG lists each seed a local generator with a constant, so every call draws
// the same pixel values. BMP and TGA files carry a name, while GIF and PNG files are known only by
// their position in the list.
struct Named {
  std::string name;
  std::vector<uint8_t> bytes;
};

// BMP variants, run-length data and uncompressed TGA files.
inline std::vector<Named> BmpTgaFiles() {
  using namespace kxtest;
  std::vector<Named> out;
  for (const BmpVariant& v : kBmpVariants) {
    // MakeBmpVariant writes through this pointer without a null test, so a vector is passed even
    // though the colours are dropped here.
    std::vector<uint32_t> expected;
    out.push_back({v.name, MakeBmpVariant(v, 9, 5, &expected)});
  }
  // The codes are a run of four 1s, end of line, a run of two 2s, a literal of three bytes with a
  // 0 to pad it to an even length, and end of bitmap.
  out.push_back({"8-bit run-length", MakeBmp(Bmp8Spec(4, 2, 1, {4, 1, 0, 0, 2, 2, 0, 3, 1, 2, 3, 0, 0, 1}, 0x40))});
  std::vector<uint8_t> px(6 * 4 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 7);
  out.push_back({"TGA 32", MakeTga(6, 4, 32, 2, px)});
  // 5 x 3 pixels of 3 bytes take the first 45 of the 96 bytes in px.
  out.push_back({"TGA 24", MakeTga(5, 3, 24, 2, std::vector<uint8_t>(px.begin(), px.begin() + 45))});
  std::vector<uint8_t> grey = MakeTga(7, 3, 8, 3, std::vector<uint8_t>(21, 9));
  grey[0] = 4;  // an image-ID field of 4 bytes, and the first row the top one
  grey[17] = 0x20;
  // The ID field lies between the 18-byte header and the pixels, and its length must match
  // grey[0].
  grey.insert(grey.begin() + 18, {'n', 'a', 'm', 'e'});
  out.push_back({"TGA grey 8, ID field, top first", grey});
  std::vector<uint8_t> mirrored = MakeTga(5, 3, 24, 2, std::vector<uint8_t>(px.begin(), px.begin() + 45));
  mirrored[17] = 0x30;  // top row first, each row right to left
  out.push_back({"TGA 24, top right origin", mirrored});
  out.push_back({"TGA 8 as true colour", MakeTga(4, 2, 8, 2, {0, 50, 100, 150, 200, 250, 1, 2})});
  return out;
}

// GIF files with every kind of block, interlacing, clipping, long code runs, disposal
// methods and local colour tables.
inline std::vector<uint8_t> Noise(size_t n, uint32_t colours, std::mt19937& rng) {
  // The generator is taken by reference, so each call moves it on and an added call changes the
  // noise drawn after it. For LzwEncode, `colours` must not exceed 1 << minCodeSize, or an index
  // would collide with the clear code: 4 colours suit size 2, where clear is 4.
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng() % colours);
  return v;
}

inline std::vector<std::vector<uint8_t>> GifFiles() {
  std::mt19937 rng(404);
  LzwOptions o8, o3, deferred;
  o3.minCodeSize = 3;
  deferred.minCodeSize = 2;
  deferred.clearAtStart = false;
  deferred.clearWhenFull = false;
  const std::vector<gifw::Rgb> global = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
  std::vector<std::vector<uint8_t>> out;
  out.push_back(GifBuilder().Header(8, 8, global).Image(0, 0, 8, 8, Noise(64, 4, rng), o8).Trailer().Bytes());
  // Indices run from 0 to 7, but the three local colours are padded to a table of four, so 4 to 7
  // have no entry.
  out.push_back(GifBuilder()
                    .Header(20, 17)
                    .Image(0, 0, 20, 17, Noise(340, 8, rng), o3, true, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})
                    .Trailer()
                    .Bytes());
  // The last image starts at (9, 8) on a 12 x 10 screen, so only 3 x 2 of its 6 x 5 pixels fall
  // inside.
  out.push_back(GifBuilder()
                    .Header(12, 10, global)
                    .Application("NETSCAPE2.0", {1, 0, 0})
                    .Comment("made for the sweep")
                    .GraphicControl(1, 5)
                    .Image(0, 0, 12, 10, Noise(120, 4, rng), o8)
                    .PlainText("text")
                    .GraphicControl(2, 6)
                    .Image(3, 2, 6, 5, Noise(30, 4, rng), o8)
                    .Image(9, 8, 6, 5, Noise(30, 4, rng), o8)
                    .Trailer()
                    .Bytes());
  // Neither a global nor a local colour table is written, and `deferred` puts no clear code
  // anywhere in the stream.
  out.push_back(GifBuilder().Header(100, 60).Image(0, 0, 100, 60, Noise(6000, 4, rng), deferred, true).Trailer().Bytes());
  // The descriptor announces 90000 pixels, but the stream holds 1200, four rows of 300. The code
  // size 2 must equal deferred.minCodeSize, as ImageCoded writes it unchecked.
  out.push_back(GifBuilder()
                    .Header(6, 6)
                    .ImageCoded(2, 2, 300, 300, 2, gifw::LzwEncode(Noise(1200, 4, rng), deferred))
                    .Trailer()
                    .Bytes());
  // Disposal 2 restores the background and 3 the previous picture; -1 means no transparent index.
  // The 600-byte comment spans sub-blocks of 255, 255 and 90 bytes.
  out.push_back(GifBuilder()
                    .Header(16, 12, global, "GIF89a", 3)
                    .Image(4, 2, 8, 6, Noise(48, 4, rng), o8)
                    .GraphicControl(2, 3, 2)
                    .Image(0, 0, 16, 12, Noise(192, 4, rng), o8, false, {{7, 7, 7}, {255, 0, 0}})
                    .GraphicControl(-1, 3, 3)
                    .Image(2, 3, 9, 9, Noise(81, 8, rng), o3, true, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}})
                    .GraphicControl(1, 3, 2)
                    .Image(10, 6, 9, 9, Noise(81, 4, rng), o8)
                    .Comment(std::string(600, 'c'))
                    .Trailer()
                    .Bytes());
  return out;
}


// PNG files of every colour type and bit depth, plain and interlaced.
inline std::vector<std::vector<uint8_t>> PngFiles() {
  struct Format {
    uint8_t colorType, depth;
  };
  // These are the 15 pairs of colour type and depth that PNG allows; each is written twice, giving
  // 30 files.
  const Format formats[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8},  {2, 16}, {3, 1},
                            {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  std::mt19937 rng(2024);
  std::vector<std::vector<uint8_t>> out;
  for (const Format& f : formats) {
    for (bool interlaced : {false, true}) {
      pngw::PngImage img;
      img.width = 9;
      img.height = 7;
      img.colorType = f.colorType;
      img.bitDepth = f.depth;
      img.interlaced = interlaced;
      // 32 bits wide because the 16-bit limit, 65536, does not fit in uint16_t. For palette images
      // it is also the table size, so every sample has an entry.
      uint32_t limit = f.depth == 16 ? 0x10000u : 1u << f.depth;
      if (f.colorType == 3) {
        img.palette.resize(limit);
        for (auto& c : img.palette) c = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), 7};
      }
      img.samples.resize(9 * 7 * pngw::Channels(f.colorType));
      for (auto& s : img.samples) s = static_cast<uint16_t>(rng() % limit);
      out.push_back(pngw::WritePng(img, rng(), interlaced ? 20 : 0));
    }
  }
  // One larger file, so that prefixes are sampled.
  pngw::PngImage big;
  // The bit depth stays at PngImage's default, and samples are kept below 256.
  big.width = 120;
  big.height = 90;
  big.colorType = 2;
  big.interlaced = true;
  big.samples.resize(120 * 90 * 3);
  for (auto& s : big.samples) s = static_cast<uint16_t>(rng() % 256);
  out.push_back(pngw::WritePng(big, 3, 1000));
  return out;
}


}  // namespace fixtures
