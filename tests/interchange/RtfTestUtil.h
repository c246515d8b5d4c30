// Helpers of the interchange tests: UTF-8 for readable expectations, and a document of the
// bare model (text buffer, style table, style and object runs, face names and image
// paths) that the RTF writer reads as it reads the control.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ObjectRuns.h"
#include "RtfReader.h"
#include "RtfWriter.h"
#include "StyleRecord.h"
#include "StyleRuns.h"
#include "StyleTable.h"
#include "TextBuffer.h"

// A high surrogate followed by a low one is joined into one code point: D83D DE00 gives 0x10000 +
// (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80. A surrogate without its partner falls
// through to the three-byte form, so no unit is dropped and a mismatch stays visible in a failed
// expectation.
inline std::string Utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      // The low half is used up here; the loop's own step passes the high half.
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The lead byte tells how many bytes follow it. A stray continuation byte counts as a sequence of
// one and becomes a unit of the same value.
inline std::u16string U16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    uint32_t c = b;
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // following bytes. E3 81 82 starts as 3, then becomes 0xC1 and 0x3042.
    if (extra) c = b & (0x3F >> extra);
    // The bound stops a sequence that is cut off by the end of the string; the step below then
    // moves past the end and ends the loop.
    for (int k = 1; k <= extra && i + k < s.size(); ++k) c = (c << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    i += 1 + extra;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

// Returns a copy without a terminator, so the vector has to outlive each use of its data pointer.
inline std::vector<KxChar> Units(const std::u16string& s) { return std::vector<KxChar>(s.begin(), s.end()); }

// A value counts only when its flag is set; otherwise its bytes stay zero. Colours carry red in
// the low byte, so 0x0000FF is red. The font index is split over two bytes: 258 is stored as high
// 1 and low 2.
inline StyleRecord Style(uint16_t flags, uint32_t size = 0, KxColor text = 0, KxColor back = 0, uint32_t font = 0) {
  StyleRecord r;
  r.Zero();
  r.flags = flags;
  if (flags & StyleSize) r.size = static_cast<uint8_t>(size);
  if (flags & StyleTextColor) r.textR = KxRed(text), r.textG = KxGreen(text), r.textB = KxBlue(text);
  if (flags & StyleBackColor) r.backR = KxRed(back), r.backG = KxGreen(back), r.backB = KxBlue(back);
  if (flags & StyleFont) r.fontHigh = static_cast<uint8_t>(font >> 8), r.fontLow = static_cast<uint8_t>(font);
  return r;
}

// The style and object runs get the address of length once, in the constructor, so tests build a
// document in place and change it only through the Append methods, which keep text, length and
// runs in step.
class ModelDocument : public RtfDocument {
 public:
  // The default is black on white at 9 points, which the writer gives as \fs18. Face 0 has to
  // exist from the start, because GetFaceName falls back to it.
  ModelDocument() {
    styles.Enable(&length, &table);
    objects.Enable(&length);
    def.Zero();
    def.flags = StyleTextColor | StyleBackColor | StyleSize;
    def.backR = def.backG = def.backB = 255;
    def.size = 9;
    faces.push_back(U16("MS Shell Dlg"));
  }

  // Appends UTF-8 text, styled with `style` when given.
  void Append(const std::string& utf8, const StyleRecord* style = nullptr) { AppendUnits(U16(utf8), style); }
  // The text goes in and length grows before the style is set, since the styled range must lie
  // within the document. Without a style the units are left as an unstyled gap, and empty text
  // returns early, so no empty range is set.
  void AppendUnits(const std::u16string& s, const StyleRecord* style = nullptr) {
    if (s.empty()) return;
    const uint32_t p = length;
    std::vector<KxChar> u = Units(s);
    text.Insert(p, u.data(), static_cast<uint32_t>(u.size()));
    length += static_cast<uint32_t>(u.size());
    if (style) styles.SetStyleRange(p, static_cast<uint32_t>(u.size()), style, 0);
  }
  // An image takes up one position, held by a space. The space must be appended first, so that
  // length - 1 is its position when the object range is set over it.
  void AppendImage(int32_t id, const StyleRecord* style = nullptr) {
    AppendUnits(u" ", style);
    objects.SetObjectRange(length - 1, 1, ObjectImage, id, 1);
  }
  // Returns the index for StyleFont; the first added face gets 1. A name added twice gets two
  // entries.
  uint32_t AddFace(const std::string& name) {
    faces.push_back(U16(name));
    return static_cast<uint32_t>(faces.size() - 1);
  }

  // The buffer may hold more than the RTF, at least a closing NUL, so the string is cut at the
  // count the writer returns.
  std::string Rtf(uint32_t start, uint32_t count, int raw, uint32_t* result = nullptr) {
    std::vector<char> out;
    uint32_t n = WriteRtfDocument(*this, start, count, out, raw);
    if (result) *result = n;
    return std::string(out.data(), n);
  }
  std::string Rtf(int raw = 0) { return Rtf(0, length, raw); }

  uint32_t GetTextLength() override { return length; }
  int GetStyleAt(uint32_t position, StyleRecord* record, uint32_t* remaining) override {
    return styles.GetStyleAt(position, record, remaining, nullptr);
  }
  // A document may also return 0 here; the writer then asks GetStyleAt position by position.
  int GetStyleSteps(uint32_t position, uint32_t end, const StyleRecord& gap, std::vector<StyleStep>& out) override {
    return styles.WalkStyles(position, end, gap, out);
  }
  int GetObjectAt(uint32_t position, int32_t* kind, int32_t* value, uint32_t* remaining) override {
    return objects.GetObjectAt(position, kind, value, remaining, nullptr);
  }
  uint32_t GetText(uint32_t position, KxChar* dest, uint32_t count) override {
    return text.GetText(position, dest, count);
  }
  // Writes at most 31 units and the terminator, so a longer name is cut to fit the array of 32.
  void GetFaceName(uint32_t index, KxChar out[32]) override {
    const std::u16string& f = faces[index < faces.size() ? index : 0];
    size_t n = 0;
    for (; n < f.size() && n < 31; ++n) out[n] = f[n];
    out[n] = 0;
  }
  // Appends to what out already holds and adds no terminator. An unknown id gives 0, while a known
  // id with an empty path gives 1 and appends nothing.
  int GetImagePath(int32_t id, std::vector<KxChar>& out) override {
    auto it = paths.find(id);
    if (it == paths.end()) return 0;
    out.insert(out.end(), it->second.begin(), it->second.end());
    return 1;
  }
  const StyleRecord& GetDefaultStyle() override { return def; }

  uint32_t length = 0;
  TextBuffer text;
  StyleTable table;
  CKxEditStylePosManage styles;
  ObjectRunList objects;
  std::vector<std::u16string> faces;
  std::map<int32_t, std::u16string> paths;
  StyleRecord def;
};

// The resolved look of one position, as a reader of the RTF would show it.
struct Look {
  KxChar unit;
  std::u16string face;
  uint32_t size;
  KxColor text, back;
  // Bold, italic, underline and strikeout only. The link bit is left out because the writer writes
  // no word for it.
  uint16_t bits;
  std::u16string image;  // the image's path with "\" separators, for an image position
  bool operator==(const Look& o) const {
    return unit == o.unit && face == o.face && size == o.size && text == o.text && back == o.back &&
           bits == o.bits && image == o.image;
  }
};

// The writer puts "/" in image paths where the document has "\", so both sides are brought to one
// form before they are compared.
inline std::u16string Slashes(std::u16string s) {
  for (auto& u : s)
    if (u == '/') u = '\\';
  return s;
}

// Gives one look for each unit of the document, in order, to be compared by index with the looks
// of the reader.
inline std::vector<Look> LooksOfDocument(ModelDocument& doc) {
  std::vector<Look> v;
  std::vector<KxChar> text(doc.length);
  doc.GetText(0, text.data(), doc.length);
  for (uint32_t p = 0; p < doc.length; ++p) {
    StyleRecord r;
    // The base style goes in first and the result of GetStyleAt is ignored, so a position without
    // a style of its own is resolved from the defaults.
    GetDefaultBaseStyle(doc.def, &r);
    doc.GetStyleAt(p, &r, nullptr);
    int32_t kind = 0, value = 0;
    Look l{};
    if (doc.GetObjectAt(p, &kind, &value, nullptr) && kind == ObjectImage) {
      // Only the space and the path of an image are compared; its other fields stay zero here and
      // in LooksOfReader.
      l.unit = ' ';
      // The look-up adds an empty path for an id that is not in the map, which is one reason why
      // the document is not const.
      l.image = Slashes(doc.paths[value]);
      v.push_back(l);
      continue;
    }
    l.unit = text[p];
    KxChar face[32];
    doc.GetFaceName(ResolveFontIndex(doc.def, r), face);
    l.face = std::u16string(face, face + KxStrLen(face));
    l.size = ResolveSize(doc.def, r);
    KxColor c = 0;
    l.text = (r.flags & StyleTextColor) && r.GetTextColor(&c) ? c : GetDefaultTextColor(doc.def);
    l.back = r.GetBackColor(&c) ? c : GetDefaultBackColor(doc.def);
    l.bits = r.flags & (StyleBold | StyleItalic | StyleUnderline | StyleStrikeOut);
    v.push_back(l);
  }
  return v;
}

// Spreads each run over its units, so it does not matter where the reader splits runs, only what
// each position looks like.
inline std::vector<Look> LooksOfReader(const RtfReader& r, ModelDocument& doc) {
  std::vector<Look> v;
  for (uint32_t i = 0; i < r.GetRunCount(); ++i) {
    const RtfRun* run = r.GetRun(i);
    Look l{};
    // Image numbers in the RTF start at 1, so zero marks a text run.
    if (run->imageIndex) {
      std::vector<KxChar> path;
      r.FindImagePath(run->imageIndex, path);
      l.unit = ' ';
      l.image = Slashes(std::u16string(path.begin(), path.end()));
      v.push_back(l);
      continue;
    }
    StyleRecord s;
    std::vector<KxChar> face;
    // A zero result only replaces the face by the document's face 0; the style is read in both
    // cases.
    if (!RtfFormatToStyle(r, run->format, GetDefaultTextColor(doc.def), GetDefaultBackColor(doc.def), &s, &face)) {
      KxChar f0[32];
      doc.GetFaceName(0, f0);
      face.assign(f0, f0 + KxStrLen(f0));
    }
    l.face = std::u16string(face.begin(), face.end());
    l.size = ResolveSize(doc.def, s);
    KxColor c = 0;
    l.text = s.GetTextColor(&c) ? c : GetDefaultTextColor(doc.def);
    l.back = s.GetBackColor(&c) ? c : GetDefaultBackColor(doc.def);
    l.bits = s.flags & (StyleBold | StyleItalic | StyleUnderline | StyleStrikeOut);
    const KxChar* t = r.GetRunText(*run);
    // The look is filled in once for the run and only its unit changes from here on.
    for (uint32_t k = 0; k < run->textLength; ++k) {
      l.unit = t[k];
      v.push_back(l);
    }
  }
  return v;
}
