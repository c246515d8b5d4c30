// Writes the fuzz seeds of the RTF reader: documents of the project's own writer in both
// text modes (every attribute, tables, images, escapes), and a few shapes of other writers.
#include <cstdio>
#include <random>
#include <string>

#include "interchange/RtfTestUtil.h"

// Binary mode keeps the \r\n and NUL bytes of a seed as they are. The folder must exist, since
// fopen makes no directory.
static void Save(const std::string& dir, const std::string& name, const std::string& bytes) {
  std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string dir = argv[1];
  // The last three are UTF-8 of two, three and four bytes; the longest needs a surrogate pair in
  // UTF-16.
  const char* pieces[] = {"plain ", "\t", "\r\n", "{", "}", "\\", ";", "\xC3\xA9", "\xE6\xBC\xA2", "\xF0\x9F\x98\x80"};
  for (int seed = 1; seed <= 8; ++seed) {
    std::mt19937 rng(seed);
    ModelDocument doc;
    // The second name is made of characters RTF uses as syntax, so the font table has to carry
    // them escaped.
    uint32_t faces[] = {doc.AddFace("Arial"), doc.AddFace("Odd {Face};\\")};
    // Both indexes that AppendImage can draw below, 1 and 2, need a path here.
    doc.paths[1] = U16("c:\\img\\a.png");
    doc.paths[2] = U16("res:\\\\logo\\png");
    for (int i = 0; i < 30; ++i) {
      if (rng() % 8 == 0) {
        doc.AppendImage(1 + rng() % 2);
        continue;
      }
      // 9 + rng() % 28 stays within 9..36, the sizes rtf_fuzz.cpp accepts.
      StyleRecord s = Style(static_cast<uint16_t>(rng() & 0xFF), 9 + rng() % 28, rng() & 0xFFFFFF, rng() & 0xFFFFFF,
                            faces[rng() % 2]);
      doc.Append(std::string(pieces[rng() % 10]) + pieces[rng() % 10], &s);
    }
    // Odd seeds use mode 1 and even ones mode 0, four documents of each.
    Save(dir, "own" + std::to_string(seed) + ".rtf", doc.Rtf(seed % 2));
  }
  Save(dir, "other1.rtf",
       "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}"
       "{\\colortbl ;\\red255\\green0\\blue0;}\\viewkind4\\uc1\\pard\\f0\\fs20 a\\b b\\b0\\cf1 c\\u233\\'e9\\par}");
  Save(dir, "other2.rtf", "{\\rtf1{\\*\\generator x;}{\\info{\\title t}}\\'4\r\n1\\fs-20 \\uc2\\u12354\\'82\\'a0}");
  // Classes of input that the documents above do not reach.
  const struct {
    const char* name;
    // Not a char pointer, because "symbols" holds a NUL: its length of 30 is counted by hand and
    // must follow any edit.
    std::string bytes;
  } shapes[] = {
      {"deep", std::string(999, '{') + "a\\b b" + std::string(999, '}')},
      {"fallbacks", "{\\uc0\\u65}{\\uc3\\u66\\'41\\par{x}y}\\u-10179?\\u-8704?\\u65535\\'ff\\u0 z"},
      {"tables", "{\\fonttbl{\\f0 A\\'3b\\u233?\\{;}{\\f1 \\'00;}{\\f-1 n;}{\\f2}}{\\colortbl;\\red300\\green-1;;}"
                 "{\\*\\kximagetbl{\\kximg1 \\*\\panose //host/s/a.png;}{\\kximg2 \\*\\panose C:/a.png:x;}"
                 "{\\kximg3 \\*\\panose Res://n/t;}{\\kximg4 ;}}\\f1\\cf3\\highlight-1 a\\kximg1 \\kximg3 \\kximg-2 \\kximg9 b"},
      {"skipped", "{\\*\\foo{\\pict x}{\\colortbl;\\red1;}}{\\*\\objdata\\bin5 {{{{{}a{\\header b}"},
      {"symbols", std::string("a\\\0b\\\rc\\~\\-\\_\\ldblquote\\tab\\'4", 30) + "g"},
      {"long-words", "\\" + std::string(300, 'q') + "7 x\\fs" + std::string(40, '9') + " y\\b-" + std::string(30, '8')},
  };
  // Names must differ, as "wb" would overwrite an earlier seed.
  for (const auto& shape : shapes) Save(dir, std::string(shape.name) + ".rtf", shape.bytes);
  return 0;
}
