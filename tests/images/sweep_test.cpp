// Hostile input for sniffing and the BMP, TGA and JPEG decoders: every fixture cut short
// and with seeded damage, from buffers that end at a guard page. A decode gives 0 or 1;
// after 1 every frame is a sound DIB.
#include <gtest/gtest.h>

#include "DecoderSweep.h"
#include "ImageFrames.h"
#include "ImageTestUtil.h"

using namespace kxtest;

namespace {

struct Fixture {
  std::string name;
  std::vector<uint8_t> bytes;
};

std::vector<Fixture> SweepFixtures() {
  std::vector<Fixture> out;
  for (const BmpVariant& v : kBmpVariants) {
    std::vector<uint32_t> expected;
    out.push_back({v.name, MakeBmpVariant(v, 9, 5, &expected)});
  }
  out.push_back({"8-bit run-length", MakeBmp(Bmp8Spec(4, 2, 1, {4, 1, 0, 0, 2, 2, 0, 3, 1, 2, 3, 0, 0, 1}, 0x40))});
  std::vector<uint8_t> px(6 * 4 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 7);
  out.push_back({"TGA 32", MakeTga(6, 4, 32, 2, px)});
  out.push_back({"TGA 24", MakeTga(5, 3, 24, 2, std::vector<uint8_t>(px.begin(), px.begin() + 45))});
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
  for (const Fixture& fx : SweepFixtures()) {
    SCOPED_TRACE(fx.name);
    ASSERT_FALSE(fx.bytes.empty());
    sweep::Tally tally = sweep::Prefixes(DecodeSniffed, fx.bytes, 1200);
    if (HasFatalFailure()) return;
    tally += sweep::Flips(DecodeSniffed, fx.bytes, seed++, 1000);
    if (HasFatalFailure()) return;
    EXPECT_GT(tally.ones, 0u);
    EXPECT_LT(tally.ones, tally.runs);
  }
  // The grey TGA that sniffing does not recognise, straight to its decoder.
  std::vector<uint8_t> grey = MakeTga(7, 3, 8, 3, std::vector<uint8_t>(21, 9));
  sweep::Prefixes(DecodeTga, grey, 100);
  if (HasFatalFailure()) return;
  sweep::Flips(DecodeTga, grey, 99, 400);
}
