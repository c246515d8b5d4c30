// Hostile input: every fixture cut short and with seeded byte flips, from buffers that
// end at a guard page. A decode gives 0 or 1; after 1 every frame is a sound DIB.
#include <gtest/gtest.h>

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

TEST(ImageSweep, DecodersSurviveCutsAndFlips) {
  uint32_t seed = 1;
  for (const Fixture& fx : SweepFixtures()) {
    ASSERT_FALSE(fx.bytes.empty()) << fx.name;
    size_t ones = 0, runs = 0;
    SweepInputs(fx.bytes, seed++, 1200, 1000, [&](const uint8_t* data, size_t size) {
      ImageFrames frames;
      const ImageType type = GetImageType(data, size);
      const int r = DecodeImage(frames, type, data, size);
      ++runs;
      ASSERT_TRUE(r == 0 || r == 1) << fx.name << " size " << size;
      if (r == 0) return;
      ++ones;
      std::string why;
      ASSERT_TRUE(FramesSound(frames, &why)) << fx.name << " size " << size << ": " << why;
    });
    EXPECT_GT(ones, 0u) << fx.name;
    EXPECT_LT(ones, runs) << fx.name;
  }
  // The grey TGA that sniffing does not recognise, straight to its decoder.
  std::vector<uint8_t> grey = MakeTga(7, 3, 8, 3, std::vector<uint8_t>(21, 9));
  SweepInputs(grey, 99, 100, 400, [&](const uint8_t* data, size_t size) {
    ImageFrames frames;
    const int r = DecodeTga(frames, data, size);
    ASSERT_TRUE(r == 0 || r == 1);
    std::string why;
    if (r) {
      ASSERT_TRUE(FramesSound(frames, &why)) << why;
    }
  });
}
