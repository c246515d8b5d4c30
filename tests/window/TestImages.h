// Images of a size and colour a test chooses, put straight into a shared image table
// under the id the test gives them.
#pragma once

#include <cstdint>
#include <string>

#include "ImageTable.h"

// One 24-bit bottom-up frame of w x h pixels of one colour (0x00BBGGRR); an entry that
// holds the id already gets the new frame in place of its old ones. A new entry is
// registered under `key`, or "test\imageN" (N the id) without one.
inline void PutTestImage(ImageTable& table, int32_t id, int32_t w, int32_t h, uint32_t color = 0x00808080,
                         const wchar_t* key = nullptr) {
  KxBitmapInfoHeader header = {};
  header.biSize = sizeof(header);
  header.biWidth = w;
  header.biHeight = h;
  header.biPlanes = 1;
  header.biBitCount = 24;
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * static_cast<uint32_t>(h), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &bits[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3];
      p[0] = static_cast<uint8_t>(color >> 16);
      p[1] = static_cast<uint8_t>(color >> 8);
      p[2] = static_cast<uint8_t>(color);
    }
  header.biSizeImage = static_cast<uint32_t>(bits.size());
  auto* frames = new ImageFrames;
  frames->AddFrame(&header, nullptr, bits.data(), static_cast<uint32_t>(bits.size()), 0, 0);
  KxLockGuard guard(table.m_lock);
  uint32_t index = 0;
  if (table.FindById(id, &index)) {
    DeleteFrames(table.m_byId[index]->frames);
    table.m_byId[index]->frames = frames;
    return;
  }
  const std::wstring path = key ? std::wstring(key) : L"test\\image" + std::to_wstring(id);
  table.RegisterImage(id, path.c_str(), frames);
  if (table.m_nextId <= id) table.m_nextId = id + 1;
}
