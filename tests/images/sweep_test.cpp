// Hostile input for sniffing and the BMP, TGA and JPEG decoders: every fixture cut short
// and with seeded damage, from buffers that end at a guard page. A decode gives 0 or 1;
// after 1 every frame is a sound DIB.
#include <gtest/gtest.h>

#include "DecoderSweep.h"
#include "ImageFrames.h"
#include "ImageFixtures.h"
#include "ImageTestUtil.h"

using namespace kxtest;

namespace {

std::vector<fixtures::Named> SweepFixtures() {
  std::vector<fixtures::Named> out = fixtures::BmpTgaFiles();
  for (const char* j : {"grey.jpg", "c420.jpg", "prog.jpg", "narrow.jpg"}) out.push_back({j, ReadFixture(j)});
  out.push_back({"exif cmyk", ExifFirst(ReadFixture("cmyk.jpg"))});
  return out;
}

}  // namespace

// The whole decode step of a load: sniffing, then the decoder of the type found.
int DecodeSniffed(ImageFrames& frames, const uint8_t* data, size_t size) {
  return DecodeImage(frames, GetImageType(data, size), data, size);
}

TEST(ImageSweep, DecodersSurviveCutsAndFlips) {
  uint32_t seed = 1;
  for (const fixtures::Named& fx : SweepFixtures()) {
    SCOPED_TRACE(fx.name);
    ASSERT_FALSE(fx.bytes.empty());
    sweep::Tally tally = sweep::Prefixes(DecodeSniffed, fx.bytes, 1200);
    if (HasFatalFailure()) return;
    tally += sweep::Flips(DecodeSniffed, fx.bytes, seed++, 1000);
    if (HasFatalFailure()) return;
    EXPECT_GT(tally.ones, 0u);
    EXPECT_LT(tally.ones, tally.runs);
  }
}
