// Fuzz target: the RTF reader on one input, then everything the import asks of its
// results: each run's text and style, and the check of each image path.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ImportedImagePath.h"
#include "RtfReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RtfReader reader;
  int32_t result = reader.ParseRtf(reinterpret_cast<const char*>(data), size);
  if (result != 0 && result != 1 && result != 2 && result != 4 && result != 7) abort();
  if (reader.GetDepth() > RtfReader::kMaxDepth) abort();
  uint64_t units = 0;
  std::vector<KxChar> name, usable;
  for (uint32_t i = 0; i < reader.GetRunCount(); ++i) {
    const RtfRun* run = reader.GetRun(i);
    if (run->imageIndex) {
      name.clear();
      if (reader.FindImagePath(run->imageIndex, name))
        CheckImportedImagePath(name.data(), static_cast<int32_t>(name.size()), usable);
      continue;
    }
    const KxChar* text = reader.GetRunText(*run);
    for (uint32_t k = 0; k < run->textLength; ++k)
      if (text[k] == 0) abort();
    units += run->textLength;
    StyleRecord style;
    name.clear();
    RtfFormatToStyle(reader, run->format, 0, 0xFFFFFF, &style, &name);
    if ((style.flags & StyleSize) && (style.size < 9 || style.size > 36)) abort();
  }
  if (units != reader.GetFlushedCount()) abort();
  return 0;
}
