// Writes the fuzz seeds of the RTF reader: documents of the project's own writer in both
// text modes (every attribute, tables, images, escapes), and a few shapes of other writers.
#include <cstdio>
#include <random>
#include <string>

#include "interchange/RtfTestUtil.h"

static void Save(const std::string& dir, const std::string& name, const std::string& bytes) {
  std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string dir = argv[1];
  const char* pieces[] = {"plain ", "\t", "\r\n", "{", "}", "\\", ";", "\xC3\xA9", "\xE6\xBC\xA2", "\xF0\x9F\x98\x80"};
  for (int seed = 1; seed <= 8; ++seed) {
    std::mt19937 rng(seed);
    ModelDocument doc;
    uint32_t faces[] = {doc.AddFace("Arial"), doc.AddFace("Odd {Face};\\")};
    doc.paths[1] = U16("c:\\img\\a.png");
    doc.paths[2] = U16("res:\\\\logo\\png");
    for (int i = 0; i < 30; ++i) {
      if (rng() % 8 == 0) {
        doc.AppendImage(1 + rng() % 2);
        continue;
      }
      StyleRecord s = Style(static_cast<uint16_t>(rng() & 0xFF), 9 + rng() % 28, rng() & 0xFFFFFF, rng() & 0xFFFFFF,
                            faces[rng() % 2]);
      doc.Append(std::string(pieces[rng() % 10]) + pieces[rng() % 10], &s);
    }
    Save(dir, "own" + std::to_string(seed) + ".rtf", doc.Rtf(seed % 2));
  }
  Save(dir, "other1.rtf",
       "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}"
       "{\\colortbl ;\\red255\\green0\\blue0;}\\viewkind4\\uc1\\pard\\f0\\fs20 a\\b b\\b0\\cf1 c\\u233\\'e9\\par}");
  Save(dir, "other2.rtf", "{\\rtf1{\\*\\generator x;}{\\info{\\title t}}\\'4\r\n1\\fs-20 \\uc2\\u12354\\'82\\'a0}");
  return 0;
}
