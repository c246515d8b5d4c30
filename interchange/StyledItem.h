// StyledItem: the 36-byte record of one stretch of text with either its character style
// (kind 1) or its inline object (kind 2). The RTF import keeps a list of them in memory;
// the styled clipboard block carries them back to back, with the same byte layout, after
// its header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "StyleRecord.h"

enum StyledItemKind : uint32_t {
  StyledItemStyle = 1,
  StyledItemObject = 2
};

// The fixed part of every item; a face name or image path that follows in a block makes
// the item 38 + 2n bytes for n units (the text and its NUL unit, then zero bytes).
const uint32_t kStyledItemSize = 36;
// Where a style item's face name and an object item's image path begin inside a block item.
const uint32_t kStyledItemFaceOffset = 32;
const uint32_t kStyledItemPathOffset = 28;

#pragma pack(push, 1)
struct StyledItemStyleFields {
  uint16_t flags;  // StyleRecord flags
  uint8_t size;    // points
  uint8_t textR, textG, textB;
  uint8_t backR, backG, backB;
  uint8_t zero[3];
  uint16_t fontIndex;  // in memory: FontNameTable index, valid with StyleFont; in a block the face name starts here
  uint8_t zero2[2];
};
struct StyledItemObjectFields {
  uint32_t objectKind;  // ObjectRun kind; 0x1001 inline image
  int32_t value;        // the image id; -1 in memory when the image could not be registered
  uint8_t zero[8];      // in a block the image path starts here
};
struct StyledItem {
  uint32_t kind;      // StyledItemKind
  uint32_t itemSize;  // bytes: 36, or 38 + 2n with a text of n units in a block
  uint32_t start;     // from the start of the text that travels with the items
  uint32_t length;
  uint32_t reserved;  // 0
  union {
    StyledItemStyleFields style;
    StyledItemObjectFields object;
  };

  void Zero() { std::memset(this, 0, sizeof(*this)); }
};
#pragma pack(pop)
static_assert(sizeof(StyledItem) == kStyledItemSize, "StyledItem is 36 bytes");
static_assert(offsetof(StyledItem, style) == 20 && offsetof(StyledItem, object) == 20, "item fields at 20");

// The StyleRecord that a style item describes; the font index is taken from the item's
// in-memory index field when the font flag is set.
inline StyleRecord StyleRecordFromItem(const StyledItem& item) {
  StyleRecord r;
  r.Zero();
  const StyledItemStyleFields& s = item.style;
  r.flags = s.flags;
  if (s.flags & StyleFont) {
    r.fontHigh = static_cast<uint8_t>(s.fontIndex >> 8);
    r.fontLow = static_cast<uint8_t>(s.fontIndex & 0xFF);
  }
  r.size = s.size;
  r.textR = s.textR;
  r.textG = s.textG;
  r.textB = s.textB;
  r.backR = s.backR;
  r.backG = s.backG;
  r.backB = s.backB;
  return r;
}

// A style item over [start, start + length) that carries `style` (its font index goes to
// the in-memory index field).
inline StyledItem StyleItemFromRecord(uint32_t start, uint32_t length, const StyleRecord& style) {
  StyledItem item;
  item.Zero();
  item.kind = StyledItemStyle;
  item.itemSize = kStyledItemSize;
  item.start = start;
  item.length = length;
  StyledItemStyleFields& s = item.style;
  s.flags = style.flags;
  s.size = style.size;
  s.textR = style.textR;
  s.textG = style.textG;
  s.textB = style.textB;
  s.backR = style.backR;
  s.backG = style.backG;
  s.backB = style.backB;
  if (style.flags & StyleFont)
    s.fontIndex = static_cast<uint16_t>(static_cast<uint32_t>(style.fontHigh) << 8 | style.fontLow);
  return item;
}

inline StyledItem ObjectItem(uint32_t start, uint32_t length, uint32_t objectKind, int32_t value) {
  StyledItem item;
  item.Zero();
  item.kind = StyledItemObject;
  item.itemSize = kStyledItemSize;
  item.start = start;
  item.length = length;
  item.object.objectKind = objectKind;
  item.object.value = value;
  return item;
}
