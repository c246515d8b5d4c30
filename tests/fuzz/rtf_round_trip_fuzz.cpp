// Fuzz target: the round trip of what the reader makes of one input. The document of its
// runs (text, the style the import would give each run, images with a path) is written in
// both text modes and read again: the same text, look at every position and images must
// come back.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "RtfReader.h"
#include "interchange/RtfTestUtil.h"

namespace {

void RoundTrip(const RtfReader& reader) {
  ModelDocument doc;
  std::map<int32_t, uint32_t> faceIndex;  // font number -> face of the document
  std::vector<KxChar> name;
  for (uint32_t i = 0; i < reader.GetRunCount(); ++i) {
    const RtfRun* run = reader.GetRun(i);
    if (run->imageIndex) {
      name.clear();
      if (reader.FindImagePath(run->imageIndex, name) && !name.empty()) {
        doc.paths[run->imageIndex] = std::u16string(name.begin(), name.end());
        doc.AppendImage(run->imageIndex);
      } else {
        doc.AppendUnits(u" ");
      }
      continue;
    }
    StyleRecord style;
    name.clear();
    if (RtfFormatToStyle(reader, run->format, GetDefaultTextColor(doc.def), GetDefaultBackColor(doc.def), &style,
                         &name)) {
      auto known = faceIndex.find(run->format.fontNumber);
      if (known == faceIndex.end()) {
        doc.faces.push_back(std::u16string(name.begin(), name.end()));
        known = faceIndex.emplace(run->format.fontNumber, static_cast<uint32_t>(doc.faces.size() - 1)).first;
      }
      if (known->second <= 0xFFFF) {
        style.flags = static_cast<uint16_t>(style.flags | StyleFont);
        style.fontHigh = static_cast<uint8_t>(known->second >> 8);
        style.fontLow = static_cast<uint8_t>(known->second);
      }
    }
    const KxChar* text = reader.GetRunText(*run);
    doc.AppendUnits(std::u16string(text, text + run->textLength), style.flags ? &style : nullptr);
  }
  const std::vector<Look> want = LooksOfDocument(doc);
  for (int raw = 0; raw < 2; ++raw) {
    const std::string rtf = doc.Rtf(raw);
    RtfReader back;
    if (back.ParseRtf(rtf.data(), rtf.size()) != 0) abort();
    const std::vector<Look> got = LooksOfReader(back, doc);
    if (got.size() != want.size()) abort();
    for (size_t p = 0; p < want.size(); ++p)
      if (!(got[p] == want[p])) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RtfReader reader;
  reader.ParseRtf(reinterpret_cast<const char*>(data), size);
  // The runs made before an error are runs all the same.
  RoundTrip(reader);
  return 0;
}
