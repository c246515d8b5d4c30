// Hostile-input sweep of the PNG decoder over files of every colour type and bit depth.
#include <gtest/gtest.h>

#include <random>

#include "DecoderSweep.h"
#include "PngWriter.h"

namespace {

std::vector<std::vector<uint8_t>> Fixtures() {
  struct Format {
    uint8_t colorType, depth;
  };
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
  big.width = 120;
  big.height = 90;
  big.colorType = 2;
  big.interlaced = true;
  big.samples.resize(120 * 90 * 3);
  for (auto& s : big.samples) s = static_cast<uint16_t>(rng() % 256);
  out.push_back(pngw::WritePng(big, 3, 1000));
  return out;
}

}  // namespace

TEST(PngSweep, EveryPrefix) {
  for (const auto& png : Fixtures()) {
    sweep::Prefixes(DecodePng, png);
    if (HasFatalFailure()) return;
  }
}

// Flips as they come (mostly caught by the checksums), and flips with the checksums
// repaired, so that damaged headers, palettes and compressed data reach the decoder.
TEST(PngSweep, ByteFlips) {
  uint32_t seed = 100;
  for (const auto& png : Fixtures()) {
    sweep::Flips(DecodePng, png, seed++, 100);
    sweep::Flips(DecodePng, png, seed++, 200, pngw::FixCrcs);
    if (HasFatalFailure()) return;
  }
}
