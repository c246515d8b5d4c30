// Prints what loading costs: decode and fit of a large BMP and TGA, and the lookup of a
// known path among many images (one hash and one bisection).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ImageLoad.h"
#include "ImageTable.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Builds the file in memory: 54 header bytes, then h rows of stride bytes, so any row padding
// DibStride adds is part of the size. The positive height in the header marks the rows as
// bottom-up.
std::vector<uint8_t> Bmp24(int w, int h) {
  const uint32_t stride = DibStride(24, w);
  std::vector<uint8_t> f(54 + static_cast<size_t>(stride) * h, 0);
  KxBitmapInfoHeader info = {40, w, h, 1, 24, 0, stride * h, 0, 0, 0, 0};
  const uint32_t fileSize = static_cast<uint32_t>(f.size()), bitsOffset = 54;
  f[0] = 'B', f[1] = 'M';
  std::memcpy(f.data() + 2, &fileSize, 4);
  std::memcpy(f.data() + 10, &bitsOffset, 4);  // the pixels follow the headers
  std::memcpy(f.data() + 14, &info, sizeof(info));
  // A varying byte pattern, so the pixels are not one flat colour.
  for (size_t i = 54; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i * 31);
  return f;
}

// Type 2 is uncompressed true colour, so the pixels follow the 18-byte header directly. Width and
// height are stored low byte first: 1024 becomes 0x00, 0x04.
std::vector<uint8_t> Tga32(int w, int h) {
  std::vector<uint8_t> f(18 + static_cast<size_t>(w) * h * 4, 0x7F);
  std::memset(f.data(), 0, 18);
  f[2] = 2, f[12] = uint8_t(w), f[13] = uint8_t(w >> 8), f[14] = uint8_t(h), f[15] = uint8_t(h >> 8), f[16] = 32;
  return f;
}

// One untimed load comes first, so that first-use costs stay out of the average. Each timed round
// builds and destroys its own ImageFrames, so the figure includes freeing the result.
void TimeLoad(const char* what, const std::vector<uint8_t>& file) {
  const KxSize bound = {100, 100};
  const int rounds = 20;
  ImageFrames warm;
  LoadImageFromMemory(warm, file.data(), file.size(), 1, &bound);
  auto start = std::chrono::steady_clock::now();
  int ok = 0;
  for (int i = 0; i < rounds; ++i) {
    ImageFrames frames;
    ok += LoadImageFromMemory(frames, file.data(), file.size(), 1, &bound);
  }
  std::printf("%-28s %8.2f ms per load (%d of %d loaded)\n", what, Seconds(start) * 1000 / rounds, ok, rounds);
}

}  // namespace

int wmain() {
  TimeLoad("BMP 1024x768x24, fit", Bmp24(1024, 768));
  TimeLoad("BMP 4000x3000x24, fit", Bmp24(4000, 3000));
  TimeLoad("TGA 1024x768x32, fit", Tga32(1024, 768));

  ImageTable table;
  const int n = 10000;
  std::vector<std::wstring> paths;
  for (int i = 0; i < n; ++i) paths.push_back(L"C:\\Pictures\\Holiday\\IMG_" + std::to_wstring(i) + L".JPG");
  for (int i = 0; i < n; ++i) table.RegisterImage(i, paths[i].c_str(), new ImageFrames);
  auto start = std::chrono::steady_clock::now();
  // Summing the results and printing the sum keeps the lookups from being optimised away. The time
  // is divided by 20 * 10,000 = 200,000 calls.
  long long sum = 0;
  const int rounds = 20;
  for (int r = 0; r < rounds; ++r)
    for (int i = 0; i < n; ++i) sum += table.AddImage(paths[i].c_str());
  std::printf("%-28s %8.3f us per known path (%d images, checksum %lld)\n", "AddImage lookup",
              Seconds(start) * 1e6 / (static_cast<double>(rounds) * n), n, sum);
  return 0;
}
