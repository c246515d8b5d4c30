// Other projects' test images, decoded here and compared pixel by pixel with the library's
// own decode: PngSuite (whole, as libspng's sources carry it, corrupt x*.png files
// included) and libpng's own test files against libpng's simplified API, and
// libjpeg-turbo's test images against a plain libjpeg decode. The files come with the
// library sources that scripts/setup.sh unpacks into its cache (see tests/CMakeLists.txt).
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DecoderSweep.h"
#include "ImageFrames.h"
#include "ImageTestUtil.h"

extern "C" {
#include <jpeglib.h>
}

namespace {

namespace fs = std::filesystem;

std::string SuiteDir(const char* dir) {
#ifdef _WIN32
  return std::string("Z:") + dir;
#else
  return dir;
#endif
}

// The files of a suite folder with this extension, sorted by name.
std::vector<fs::path> SuiteFiles(const char* dir, const char* extension) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(SuiteDir(dir), ec))
    if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.string().c_str(), "rb");
  if (!f) return bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return bytes;
}

// A decoded picture as blue, green, red, alpha bytes, rows from the top.
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> bgra;
};

// The frame's pixels through its colour table or samples (alpha 255 where it has none).
Picture FromFrame(const ImageFrame& f) {
  Picture p;
  const KxBitmapInfoHeader* h = f.Header();
  p.width = static_cast<uint32_t>(h->biWidth);
  p.height = FrameRows(*h);
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint32_t c = kxtest::FramePixel(f, static_cast<int>(x), static_cast<int>(y));
      const uint32_t alpha = h->biBitCount == 32 ? kxtest::FrameSample(f, static_cast<int>(x), static_cast<int>(y)) >> 24 : 255;
      p.bgra.insert(p.bgra.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(alpha)});
    }
  return p;
}

// ---- PNG -------------------------------------------------------------------------

// The PNG without the chunks that make a viewer change the stored samples (gamma, colour
// space and profile, transparency): the decoder shows the samples as they are stored, and
// with these gone the simplified API delivers them as they are too.
std::vector<uint8_t> WithStoredSamplesOnly(const std::vector<uint8_t>& png) {
  std::vector<uint8_t> out(png.begin(), png.begin() + std::min<size_t>(8, png.size()));
  size_t pos = 8;
  while (pos + 12 <= png.size()) {
    const uint32_t len = (uint32_t(png[pos]) << 24) | (png[pos + 1] << 16) | (png[pos + 2] << 8) | png[pos + 3];
    if (len > png.size() - pos - 12) break;
    const std::string type(png.begin() + pos + 4, png.begin() + pos + 8);
    if (type != "gAMA" && type != "cHRM" && type != "sRGB" && type != "iCCP" && type != "tRNS")
      out.insert(out.end(), png.begin() + pos, png.begin() + pos + 12 + len);
    pos += 12 + len;
  }
  return out;
}

// libpng's simplified API; false when it refuses the file. Samples of 16 bits are taken
// as sRGB values and rounded to 8 bits.
bool LibpngDecode(const std::vector<uint8_t>& file, Picture* out) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  image.format = PNG_FORMAT_BGRA;
  out->width = image.width;
  out->height = image.height;
  out->bgra.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, out->bgra.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  return true;
}

// libpng's ordinary read API with the transforms that give the same layout (16-bit
// samples cut to their high byte, as the decoder does): the reference for interlaced
// 16-bit files, which the simplified API of this libpng reduces to 8 bits wrongly.
struct PngRefSource {
  const std::vector<uint8_t>* file;
  size_t pos;
};
void PngRefRead(png_structp png, png_bytep out, png_size_t n) {
  auto* s = static_cast<PngRefSource*>(png_get_io_ptr(png));
  if (n > s->file->size() - s->pos) png_error(png, "cut");
  std::memcpy(out, s->file->data() + s->pos, n);
  s->pos += n;
}
void PngRefError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngRefWarning(png_structp, png_const_charp) {}

bool LibpngDecodeRows(const std::vector<uint8_t>& file, Picture* out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngRefError, PngRefWarning);
  png_infop info = png_create_info_struct(png);
  PngRefSource source = {&file, 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, PngRefRead);
  png_read_png(png, info,
               PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_GRAY_TO_RGB | PNG_TRANSFORM_BGR, nullptr);
  out->width = png_get_image_width(png, info);
  out->height = png_get_image_height(png, info);
  const int channels = png_get_channels(png, info);
  png_bytepp rows = png_get_rows(png, info);
  out->bgra.clear();
  for (uint32_t y = 0; y < out->height; ++y)
    for (uint32_t x = 0; x < out->width; ++x) {
      const png_bytep p = rows[y] + static_cast<size_t>(x) * channels;
      out->bgra.insert(out->bgra.end(), {p[0], p[1], p[2], uint8_t(channels == 4 ? p[3] : 255)});
    }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Compares every channel; `tolerance` covers 16-bit samples, which the decoder cuts to
// their high byte and the library rounds.
void ExpectSamePicture(const Picture& got, const Picture& want, int tolerance, const std::string& name) {
  ASSERT_EQ(got.width, want.width) << name;
  ASSERT_EQ(got.height, want.height) << name;
  ASSERT_EQ(got.bgra.size(), want.bgra.size()) << name;
  int wrong = 0;
  for (size_t i = 0; i < got.bgra.size(); ++i)
    if (std::abs(int(got.bgra[i]) - int(want.bgra[i])) > tolerance && ++wrong <= 3)
      ADD_FAILURE() << name << ": pixel " << (i / 4) % got.width << "," << (i / 4) / got.width << " channel " << i % 4
                    << ": " << int(got.bgra[i]) << " != " << int(want.bgra[i]);
  EXPECT_EQ(wrong, 0) << name;
}

struct SuiteCounts {
  int compared = 0, refused = 0;
};

// Every PNG of a folder: corrupt files (PngSuite names them x*) are refused; every other
// file the library reads is decoded to the library's pixels; files the library refuses
// must leave only sound frames if the decoder takes them.
SuiteCounts CheckPngFolder(const char* dir) {
  SuiteCounts counts;
  for (const fs::path& path : SuiteFiles(dir, ".png")) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const std::vector<uint8_t> file = ReadFile(path);
    EXPECT_FALSE(file.empty());
    ImageFrames frames;
    const int result = DecodeImage(frames, GetImageType(file.data(), file.size()), file.data(), file.size());
    std::string why;
    EXPECT_TRUE(result == 0 || sweep::FramesSound(frames, &why)) << why;
    if (name[0] == 'x') {
      EXPECT_EQ(result, 0) << "a corrupt file was decoded";
      ++counts.refused;
      continue;
    }
    const std::vector<uint8_t> stored = WithStoredSamplesOnly(file);
    const bool wide = file.size() > 28 && file[24] == 16;        // IHDR bit depth
    const bool interlaced = file.size() > 28 && file[28] == 1;  // IHDR interlace method
    const bool greyAlpha = file.size() > 28 && file[25] == 4;   // IHDR colour type
    Picture want;
    if (!(wide && interlaced ? LibpngDecodeRows(stored, &want) : LibpngDecode(stored, &want))) continue;
    EXPECT_EQ(result, 1) << "the library reads it";
    if (result != 1) continue;
    EXPECT_EQ(frames.Count(), 1u);
    // Grey with alpha is shown without its alpha.
    if (greyAlpha)
      for (size_t i = 3; i < want.bgra.size(); i += 4) want.bgra[i] = 255;
    ExpectSamePicture(FromFrame(frames.m_frames[0]), want, wide && !interlaced ? 1 : 0, name);
    ++counts.compared;
  }
  return counts;
}

}  // namespace

TEST(ConformanceSuites, PngSuite) {
  const SuiteCounts c = CheckPngFolder(KX_PNGSUITE_DIR);
  // PngSuite: 162 valid files and 14 corrupt ones.
  EXPECT_GE(c.compared, 160) << "PngSuite not found in " << KX_PNGSUITE_DIR << " (scripts/setup.sh unpacks it)";
  EXPECT_EQ(c.refused, 14);
}

TEST(ConformanceSuites, LibpngTestImages) {
  int compared = 0;
  for (const char* sub : {"/pngsuite", "/pngsuite/interlaced", "/testpngs", "/testpngs/crashers"})
    compared += CheckPngFolder((std::string(KX_LIBPNG_CONTRIB_DIR) + sub).c_str()).compared;
  EXPECT_GE(compared, 150) << "libpng's test images not found in " << KX_LIBPNG_CONTRIB_DIR;
}

// ---- JPEG and BMP ----------------------------------------------------------------

namespace {

struct RefErrors {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void RefError(j_common_ptr cinfo) { longjmp(reinterpret_cast<RefErrors*>(cinfo->err)->jump, 1); }
void RefMessage(j_common_ptr, int) {}

// libjpeg with its defaults (RGB output for colour, grey for grey files); false when it
// refuses the file.
bool LibjpegDecode(const std::vector<uint8_t>& file, Picture* out) {
  jpeg_decompress_struct c;
  RefErrors e;
  c.err = jpeg_std_error(&e.pub);
  e.pub.error_exit = RefError;
  e.pub.emit_message = RefMessage;
  if (setjmp(e.jump)) {
    jpeg_destroy_decompress(&c);
    return false;
  }
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&c, TRUE);
  jpeg_start_decompress(&c);
  out->width = c.output_width;
  out->height = c.output_height;
  const int n = c.output_components;
  std::vector<uint8_t> row(static_cast<size_t>(c.output_width) * n);
  out->bgra.clear();
  while (c.output_scanline < c.output_height) {
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&c, &r, 1);
    for (uint32_t x = 0; x < out->width; ++x) {
      const uint8_t* p = row.data() + x * n;
      if (n == 1)
        out->bgra.insert(out->bgra.end(), {p[0], p[0], p[0], 255});
      else
        out->bgra.insert(out->bgra.end(), {p[2], p[1], p[0], 255});
    }
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  return n == 1 || n == 3;
}

}  // namespace

TEST(ConformanceSuites, LibjpegTurboTestImages) {
  int compared = 0, refused = 0;
  for (const fs::path& path : SuiteFiles(KX_JPEG_TESTIMAGES_DIR, ".jpg")) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const std::vector<uint8_t> file = ReadFile(path);
    ImageFrames frames;
    const int result = DecodeImage(frames, GetImageType(file.data(), file.size()), file.data(), file.size());
    Picture want;
    if (!LibjpegDecode(file, &want)) {
      EXPECT_EQ(result, 0) << "the library refuses it";  // 12-bit samples
      ++refused;
      continue;
    }
    ASSERT_EQ(result, 1);
    ASSERT_EQ(frames.Count(), 1u);
    ExpectSamePicture(FromFrame(frames.m_frames[0]), want, 0, name);
    ++compared;
  }
  EXPECT_GE(compared, 3) << "libjpeg-turbo's test images not found in " << KX_JPEG_TESTIMAGES_DIR;
  EXPECT_GE(refused, 1);

  // Its BMP files (inputs of its compressor): 24-bit rows at the bits offset.
  int bmps = 0;
  for (const fs::path& path : SuiteFiles(KX_JPEG_TESTIMAGES_DIR, ".bmp")) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const std::vector<uint8_t> file = ReadFile(path);
    ASSERT_GT(file.size(), 54u);
    ImageFrames frames;
    ASSERT_EQ(DecodeImage(frames, GetImageType(file.data(), file.size()), file.data(), file.size()), 1);
    const Picture got = FromFrame(frames.m_frames[0]);
    const int32_t w = static_cast<int32_t>(ReadLe32(&file[18])), h = static_cast<int32_t>(ReadLe32(&file[22]));
    ASSERT_EQ(file[28], 24);
    ASSERT_EQ(got.width, uint32_t(w));
    ASSERT_EQ(got.height, uint32_t(h < 0 ? -h : h));
    const uint32_t stride = DibStride(24, uint32_t(w));
    int wrong = 0;
    for (uint32_t y = 0; y < got.height; ++y)
      for (uint32_t x = 0; x < got.width; ++x) {
        const size_t row = h < 0 ? y : got.height - 1 - y;
        const uint8_t* p = &file[ReadLe32(&file[10]) + row * stride + x * 3];
        const uint8_t* q = &got.bgra[(static_cast<size_t>(y) * got.width + x) * 4];
        if ((p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) && ++wrong <= 3) ADD_FAILURE() << x << "," << y;
      }
    ++bmps;
  }
  EXPECT_GE(bmps, 1);
}
