// Hostile-input sweep of the PNG decoder over files of every colour type and bit depth.
#include <gtest/gtest.h>

#include <random>

#include "DecoderSweep.h"
#include "ImageFixtures.h"

TEST(PngSweep, EveryPrefix) {
  for (const auto& png : fixtures::PngFiles()) {
    sweep::Prefixes(DecodePng, png);
    if (HasFatalFailure()) return;
  }
}

// Flips as they come (mostly caught by the checksums), and flips with the checksums
// repaired, so that damaged headers, palettes and compressed data reach the decoder.
TEST(PngSweep, ByteFlips) {
  uint32_t seed = 100;
  for (const auto& png : fixtures::PngFiles()) {
    sweep::Flips(DecodePng, png, seed++, 100);
    sweep::Flips(DecodePng, png, seed++, 200, pngw::FixCrcs);
    if (HasFatalFailure()) return;
  }
}
