// StyleRecord: the control's 12-byte description of a character style, its accessors, and
// the rules by which a record is resolved against a control's default style.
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

// Colour given to a link that has no text colour of its own (COLORREF blue).
const KxColor kLinkColor = 0xFF0000;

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

  // Sets the size flag and stores the low byte of `value`, clamped to 9..36.
  void SetSize(uint32_t value) {
    uint8_t b = static_cast<uint8_t>(value & 0xFF);
    if (b < 9) b = 9;
    if (b > 36) b = 36;
    flags = static_cast<uint16_t>(flags | StyleSize);
    size = b;
  }
  // A face index (16 bits) sets the font; a negative one leaves the default face.
  void SetFontIndex(int32_t index) {
    SetBit(StyleFont, index >= 0);
    fontHigh = static_cast<uint8_t>(index >= 0 ? (index >> 8) & 0xFF : 0);
    fontLow = static_cast<uint8_t>(index >= 0 ? index & 0xFF : 0);
  }
  void SetItalic(uint32_t on) { SetBit(StyleItalic, on); }
  void SetUnderline(uint32_t on) { SetBit(StyleUnderline, on); }
  void SetStrikeOut(uint32_t on) { SetBit(StyleStrikeOut, on); }
  void SetLink(uint32_t on) { SetBit(StyleLink, on); }

  int GetBackColor(KxColor* out) const {
    if (!(flags & StyleBackColor)) return 0;
    if (out) *out = KxRgb(backR, backG, backB);
    return 1;
  }
  // A link without a colour of its own is blue.
  int GetTextColor(KxColor* out) const {
    if (flags & StyleTextColor) {
      if (out) *out = KxRgb(textR, textG, textB);
      return 1;
    }
    if (flags & StyleLink) {
      if (out) *out = kLinkColor;
      return 1;
    }
    return 0;
  }
  int GetFontIndex(uint32_t* out) const {
    if (!(flags & StyleFont)) return 0;
    if (out) *out = static_cast<uint32_t>(fontHigh) << 8 | fontLow;
    return 1;
  }
  int GetSize(uint32_t* out) const {
    if (!(flags & StyleSize)) return 0;
    if (out) *out = size;
    return 1;
  }
  int IsUnderlined() const { return (flags & (StyleUnderline | StyleLink)) ? 1 : 0; }

  // The canonical form of a record that comes from outside (clipboard, RTF): only the
  // defined flag bits, zero value bytes for unset attributes, zero spare byte. Equal
  // styles then have equal bytes and share one StyleTable entry.
  void Canonicalize() {
    flags = static_cast<uint16_t>(flags & StyleAllFlags);
    if (!(flags & StyleFont)) fontHigh = fontLow = 0;
    if (!(flags & StyleSize)) size = 0;
    if (!(flags & StyleTextColor)) textR = textG = textB = 0;
    if (!(flags & StyleBackColor)) backR = backG = backB = 0;
    spare = 0;
  }

 private:
  void SetBit(uint16_t bit, uint32_t on) {
    flags = static_cast<uint16_t>(on ? (flags | bit) : (flags & ~bit));
  }
};
#pragma pack(pop)
static_assert(sizeof(StyleRecord) == 12, "StyleRecord is 12 bytes");

// The StyleTable's order: the twelve bytes compared one by one, unsigned, from the first
// (the low byte of the flags).
inline int StyleKeyCompare(const StyleRecord& a, const StyleRecord& b) { return std::memcmp(&a, &b, sizeof(a)); }
inline bool StyleKeyLess(const StyleRecord& a, const StyleRecord& b) { return StyleKeyCompare(a, b) < 0; }
inline bool StyleKeyGreater(const StyleRecord& a, const StyleRecord& b) { return StyleKeyCompare(a, b) > 0; }
inline bool StyleKeyEqual(const StyleRecord& a, const StyleRecord& b) { return StyleKeyCompare(a, b) == 0; }

// Resolution against a control's default style. The control's operations of the same
// names apply these to its own default style.
inline KxColor GetDefaultTextColor(const StyleRecord& def) {
  KxColor c = 0;
  if (def.GetTextColor(&c)) return c;  // own colour, or blue for a link
  return 0;
}
inline KxColor GetDefaultBackColor(const StyleRecord& def) {
  KxColor c = 0;
  return def.GetBackColor(&c) ? c : 0xFFFFFF;
}
inline uint32_t GetDefaultFontIndex(const StyleRecord& def) {
  uint32_t i = 0;
  return def.GetFontIndex(&i) ? i : 0;
}
inline uint32_t GetDefaultSize(const StyleRecord& def) {
  uint32_t s = 0;
  return def.GetSize(&s) ? s : 9;
}
inline uint32_t ResolveFontIndex(const StyleRecord& def, const StyleRecord& style) {
  uint32_t i = 0;
  return style.GetFontIndex(&i) ? i : GetDefaultFontIndex(def);
}
inline uint32_t ResolveSize(const StyleRecord& def, const StyleRecord& style) {
  uint32_t s = 0;
  return style.GetSize(&s) ? s : GetDefaultSize(def);
}
inline int IsStyleUnderlined(const StyleRecord& style) { return style.IsUnderlined(); }

// The style of text outside every run: twelve zero bytes with the default style's bold
// and italic, and underline for its underline or link bit.
inline StyleRecord* GetDefaultBaseStyle(const StyleRecord& def, StyleRecord* out) {
  if (!out) return nullptr;
  out->Zero();
  uint16_t f = 0;
  if (def.flags & StyleBold) f |= StyleBold;
  if (def.flags & StyleItalic) f |= StyleItalic;
  if (def.flags & (StyleUnderline | StyleLink)) f |= StyleUnderline;
  out->flags = f;
  return out;
}

// Whether a device with style `a` selected needs a new font to draw style `b`.
inline int StylesNeedFontChange(const StyleRecord& def, const StyleRecord* a, const StyleRecord* b) {
  if (!a) return 0;
  if (a == b) return 0;
  if (!b) return 1;
  if (a->Equals(*b)) return 0;
  if (ResolveFontIndex(def, *a) != ResolveFontIndex(def, *b)) return 1;
  if (ResolveSize(def, *a) != ResolveSize(def, *b)) return 1;
  const uint16_t bits = StyleBold | StyleItalic | StyleStrikeOut;
  if ((a->flags & bits) != (b->flags & bits)) return 1;
  if (IsStyleUnderlined(*a) != IsStyleUnderlined(*b)) return 1;
  return 0;
}
