// Writes the seed files of the image fuzz targets: the hostile-input sweeps' fixtures of
// every BMP, TGA, GIF and PNG kind, one folder per kind.
//   image_seed_writer OUT_DIR
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "ImageFixtures.h"

namespace {

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string out = argv[1];
  for (const char* kind : {"", "/bmp", "/tga", "/gif", "/png"}) mkdir((out + kind).c_str(), 0755);
  int n = 0;
  bool ok = true;
  for (const fixtures::Named& f : fixtures::BmpTgaFiles()) {
    const bool tga = f.bytes.size() > 1 && !(f.bytes[0] == 'B' && f.bytes[1] == 'M');
    ok &= Write(out + (tga ? "/tga/" : "/bmp/") + std::to_string(n++), f.bytes);
  }
  for (const auto& gif : fixtures::GifFiles()) ok &= Write(out + "/gif/" + std::to_string(n++), gif);
  for (const auto& png : fixtures::PngFiles()) ok &= Write(out + "/png/" + std::to_string(n++), png);
  return ok ? 0 : 1;
}
