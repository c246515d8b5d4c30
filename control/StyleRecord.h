// StyleRecord: the control's 12-byte description of a character style.
#pragma once

#include <cstdint>
#include <cstring>

#include "KxPlatform.h"

enum StyleFlags : uint16_t {
  StyleTextColor = 0x0001,
  StyleBackColor = 0x0002,
  StyleFont = 0x0004,
  StyleSize = 0x0008,
  StyleBold = 0x0010,
  StyleItalic = 0x0020,
  StyleUnderline = 0x0040,
  StyleStrikeOut = 0x0080,
  StyleLink = 0x0100,
  StyleAllFlags = 0x01FF
};

#pragma pack(push, 1)
struct StyleRecord {
  uint16_t flags;     // low byte first
  uint8_t fontHigh;   // FontNameTable index, high byte first
  uint8_t fontLow;
  uint8_t size;       // points
  uint8_t textR, textG, textB;
  uint8_t backR, backG, backB;
  uint8_t spare;      // always 0

  void Zero() { std::memset(this, 0, sizeof(*this)); }
  int Equals(const StyleRecord& o) const { return std::memcmp(this, &o, sizeof(*this)) == 0 ? 1 : 0; }
};
#pragma pack(pop)
static_assert(sizeof(StyleRecord) == 12, "StyleRecord is 12 bytes");
