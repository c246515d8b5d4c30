#include "RtfWriter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "ObjectRuns.h"

namespace {

// How one UTF-16 unit goes into the ANSI code page, learnt once per unit value and write:
// bits 0..23 up to three bytes, 24..25 their count, 26 exact (the bytes convert back to
// the unit), 27 known.
class AnsiCache {
 public:
  AnsiCache() : m_pages(256) {}
  uint32_t Get(KxChar unit) {
    // Pages of 256 unit values, made when first met: a short text costs a page or two.
    std::unique_ptr<uint32_t[]>& page = m_pages[static_cast<uint16_t>(unit) >> 8];
    if (!page) page.reset(new uint32_t[256]());
    uint32_t& e = page[static_cast<uint16_t>(unit) & 0xFF];
    if (e & (1u << 27)) return e;
    std::vector<char> bytes;
    KxWideToAnsi(&unit, 1, bytes);
    uint32_t v = 1u << 27;
    if (bytes.empty() || bytes.size() > 3) {
      v |= (1u << 24) | '?';
    } else {
      for (size_t i = 0; i < bytes.size(); ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
      v |= static_cast<uint32_t>(bytes.size()) << 24;
      std::vector<KxChar> back;
      KxAnsiToWide(bytes.data(), bytes.size(), back);
      if (back.size() == 1 && back[0] == unit) v |= 1u << 26;
    }
    e = v;
    return e;
  }
  static uint32_t Count(uint32_t e) { return (e >> 24) & 3; }
  static uint8_t Byte(uint32_t e, uint32_t i) { return static_cast<uint8_t>(e >> (8 * i)); }
  static int Exact(uint32_t e) { return (e >> 26) & 1; }

 private:
  std::vector<std::unique_ptr<uint32_t[]>> m_pages;
};

// The byte sink with the escapes of both text modes.
class RtfOut {
 public:
  RtfOut(std::vector<char>& out, size_t& offset, int raw) : m_out(out), m_offset(offset), m_raw(raw) {}

  // Room for n more bytes at the write offset. The vector grows by an eighth, not twice
  // over: its capacity is reserved up front, and every byte a resize adds is zeroed.
  char* Reserve(size_t n) {
    if (m_offset + n > m_out.size())
      m_out.resize(std::max(m_offset + n, m_out.size() + m_out.size() / 8 + 4096));
    return m_out.data() + m_offset;
  }
  void Bytes(const char* s, size_t n) {
    std::memcpy(Reserve(n), s, n);
    m_offset += n;
  }
  void Str(const char* s) { Bytes(s, std::strlen(s)); }
  void Byte(uint8_t b) {
    *Reserve(1) = static_cast<char>(b);
    ++m_offset;
  }
  // A control word and its decimal parameter.
  void Word(const char* word, int64_t value) {
    char buf[48];
    size_t n = 0;
    buf[n++] = '\\';
    while (*word && n < 24) buf[n++] = *word++;
    uint64_t v = value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
    if (value < 0) buf[n++] = '-';
    char digits[24];
    size_t d = 0;
    do {
      digits[d++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    while (d) buf[n++] = digits[--d];
    Bytes(buf, n);
  }
  void Hex(uint8_t b) {
    static const char digits[] = "0123456789abcdef";
    char buf[4] = {'\\', '\'', digits[b >> 4], digits[b & 15]};
    Bytes(buf, 4);
  }
  // A byte of an ANSI sequence: printable ASCII other than the escaped ones as it is,
  // everything else as a two-digit hex escape.
  void SafeByte(uint8_t b, int name) {
    if (b < 0x20 || b >= 0x80 || b == '\\' || b == '{' || b == '}' || (name && b == ';'))
      Hex(b);
    else
      Byte(b);
  }
  void Unicode(KxChar unit, uint32_t entry) {
    uint32_t n = AnsiCache::Count(entry);
    if (static_cast<int32_t>(n) != m_uc) {
      Word("uc", n);
      m_uc = static_cast<int32_t>(n);
    }
    Word("u", static_cast<int16_t>(unit));
    uint8_t first = AnsiCache::Byte(entry, 0);
    if ((first >= '0' && first <= '9') || first == ' ') Byte(' ');
    for (uint32_t i = 0; i < n; ++i) SafeByte(AnsiCache::Byte(entry, i), 1);
  }

  // Text of `n` units; `name` for face names and paths (";" escaped, no \par).
  void Text(const KxChar* text, size_t n, int name) {
    for (size_t k = 0; k < n; ++k) {
      // A stretch of plain ASCII goes out as it is, copied as it is scanned.
      if (IsPlain(text[k], name)) {
        char* dest = Reserve(n - k);
        const char* first = dest;
        while (k < n && IsPlain(text[k], name)) *dest++ = static_cast<char>(text[k++]);
        m_offset += static_cast<size_t>(dest - first);
        if (k >= n) break;
      }
      const KxChar u = text[k];
      if (u == 0) continue;
      if (u == '\\' || u == '{' || u == '}') {
        char esc[2] = {'\\', static_cast<char>(u)};
        Bytes(esc, 2);
      } else if (u == 13 && !name && k + 1 < n && text[k + 1] == 10) {
        Str("\\par\r\n");
        ++k;
      } else if (u == 13 || u == 10 || (name && u == ';')) {
        Hex(static_cast<uint8_t>(u));
      } else if (u < 0x80) {
        Byte(static_cast<uint8_t>(u));
      } else if (u >= 0xD800 && u < 0xE000) {
        Unicode(u, (1u << 24) | '?');
      } else {
        uint32_t e = Cache().Get(u);
        if (m_raw && AnsiCache::Exact(e)) {
          for (uint32_t i = 0; i < AnsiCache::Count(e); ++i) {
            uint8_t b = AnsiCache::Byte(e, i);
            if (b == '\\' || b == '{' || b == '}' || (name && b == ';'))
              Hex(b);
            else
              Byte(b);
          }
        } else {
          Unicode(u, e);
        }
      }
    }
  }

  int32_t m_uc = 1;  // \uc in force

 private:
  static int IsPlain(KxChar u, int name) {
    return u >= 0x20 && u < 0x80 && u != '\\' && u != '{' && u != '}' && !(name && u == ';');
  }
  AnsiCache& Cache() {
    if (!m_cache) m_cache.reset(new AnsiCache());
    return *m_cache;
  }
  std::vector<char>& m_out;
  size_t& m_offset;
  int m_raw;
  std::unique_ptr<AnsiCache> m_cache;
};

void AppendText(std::vector<char>& out, size_t& offset, const KxChar* text, int32_t count, int raw) {
  if (!text) return;
  size_t n = count < 0 ? KxStrLen(text) : static_cast<size_t>(count);
  RtfOut o(out, offset, raw);
  o.Text(text, n, 0);
}

// Position of `value` in an ascending list (it is there).
template <typename T>
uint32_t PositionIn(const std::vector<T>& list, T value) {
  return static_cast<uint32_t>(std::lower_bound(list.begin(), list.end(), value) - list.begin());
}
// A table is collected in document order (a value that repeats the last one is not kept
// twice) and sorted once at the end, so that its cost grows with the document, not with
// the document times the table.
template <typename T>
void Collect(std::vector<T>& list, T value) {
  if (list.empty() || list.back() != value) list.push_back(value);
}
template <typename T>
void SortUnique(std::vector<T>& list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

}  // namespace

void AppendRtfText(std::vector<char>& out, size_t& offset, const KxChar* text, int32_t count) {
  AppendText(out, offset, text, count, 0);
}

void AppendAnsiText(std::vector<char>& out, size_t& offset, const KxChar* text, int32_t count) {
  AppendText(out, offset, text, count, 1);
}

uint32_t WriteRtfDocument(RtfDocument& doc, uint32_t start, uint32_t length, std::vector<char>& out, int rawAnsi) {
  const uint32_t textLength = doc.GetTextLength();
  if (start >= textLength) length = 0;
  else length = std::min(length, textLength - start);
  const uint32_t end = start + length;
  const StyleRecord& def = doc.GetDefaultStyle();
  StyleRecord base;
  GetDefaultBaseStyle(def, &base);

  // The tables: fonts and images ascending; colours with the listed defaults first, then
  // the run colours ascending. Numbers come from maps, so a list in any order finds them.
  std::vector<uint32_t> fonts(1, 0);
  std::vector<KxColor> runColors;
  std::vector<int32_t> images;
  const int listDefaults = ((def.flags & StyleTextColor) && GetDefaultTextColor(def) != 0) ||
                           (!(def.flags & StyleTextColor) && (def.flags & StyleLink)) ||
                           ((def.flags & StyleBackColor) && GetDefaultBackColor(def) != 0xFFFFFF);
  // The style segments are kept for the body, which walks them again in order: the style
  // runs are read once, in one call when the document can.
  std::vector<StyleStep> segments;
  size_t styleSegments = 0;
  auto listStyle = [&](const StyleRecord& rec) {
    uint32_t v = 0;
    KxColor c = 0;
    if (rec.GetFontIndex(&v)) Collect(fonts, v);
    if (rec.flags & StyleTextColor) Collect(runColors, KxRgb(rec.textR, rec.textG, rec.textB));
    if (rec.GetBackColor(&c)) Collect(runColors, c);
  };
  if (doc.GetStyleSteps(start, end, base, segments)) {
    for (const StyleStep& step : segments) listStyle(step.record);
    styleSegments = segments.size();
  } else {
    for (uint32_t pos = start; pos < end;) {
      StyleStep step{pos, 0, 0, base};
      step.found = doc.GetStyleAt(pos, &step.record, &step.remaining);
      listStyle(step.record);
      // A list that answers nothing (not enabled) moves one unit at a time: those are
      // asked again in the body rather than kept unit by unit.
      if (step.remaining > 0) segments.push_back(step);
      pos += std::max<uint32_t>(step.remaining, 1);
      ++styleSegments;
    }
  }
  for (uint32_t pos = start; pos < end;) {
    int32_t kind = 0, value = 0;
    uint32_t remaining = 0;
    if (doc.GetObjectAt(pos, &kind, &value, &remaining) && kind == ObjectImage) Collect(images, value);
    pos += std::max<uint32_t>(remaining, 1);
  }
  SortUnique(fonts);
  SortUnique(runColors);
  SortUnique(images);
  // An image without a path could not be found again by a reader (an empty entry is no
  // entry): it is left out of the table, and its placeholder unit is written as text.
  std::vector<std::vector<KxChar>> paths;
  {
    std::vector<int32_t> listed;
    for (int32_t id : images) {
      std::vector<KxChar> path;
      if (!doc.GetImagePath(id, path) || path.empty()) continue;
      for (KxChar& u : path)
        if (u == '\\') u = '/';
      listed.push_back(id);
      paths.push_back(std::move(path));
    }
    images.swap(listed);
  }
  std::vector<KxColor> colors;
  std::unordered_map<KxColor, uint32_t> colorNumber;
  colorNumber.reserve(runColors.size() + 2);
  auto listColor = [&](KxColor c) {
    if (colorNumber.emplace(c, static_cast<uint32_t>(colors.size()) + 1).second) colors.push_back(c);
  };
  if (listDefaults) {
    listColor(GetDefaultTextColor(def));
    listColor(GetDefaultBackColor(def));
  }
  for (KxColor c : runColors) listColor(c);

  out.clear();
  out.reserve(256 + static_cast<size_t>(length) * (rawAnsi ? 2 : 3) + fonts.size() * 48 + colors.size() * 26 +
              images.size() * 300 + styleSegments * 16);
  size_t offset = 0;
  RtfOut o(out, offset, rawAnsi);

  o.Str("{\\rtf1\\ansi");
  o.Word("ansicpg", KxAnsiCodePage());
  o.Str("\\deff0\\deflang1033\\deflangfe2052\r\n");

  o.Str("{\\fonttbl");
  for (size_t i = 0; i < fonts.size(); ++i) {
    KxChar face[32];
    doc.GetFaceName(fonts[i], face);
    face[31] = 0;
    // A face without a name gets no entry (an empty entry is none to a reader, and its
    // ";" would come back as text); its \f number then names no face.
    if (face[0] == 0) continue;
    o.Str("{");
    o.Word("f", static_cast<int64_t>(i));
    o.Str(" ");
    o.m_uc = 1;
    o.Text(face, KxStrLen(face, 31), 1);
    o.Str(";}");
  }
  o.m_uc = 1;
  o.Str("}");

  if (!colors.empty()) {
    o.Str("{\\colortbl ;");
    for (KxColor c : colors) {
      o.Word("red", KxRed(c));
      o.Word("green", KxGreen(c));
      o.Word("blue", KxBlue(c));
      o.Str(";");
    }
    o.Str("}");
  }

  if (!images.empty()) {
    // Marked with \* so that other readers skip the table instead of showing its paths.
    o.Str("{\\*\\kximagetbl ");
    for (size_t i = 0; i < images.size(); ++i) {
      o.Str("{");
      o.Word("kximg", static_cast<int64_t>(i) + 1);
      o.Str(" \\*\\panose ");
      o.m_uc = 1;
      o.Text(paths[i].data(), paths[i].size(), 1);
      o.Str(";}");
    }
    o.m_uc = 1;
    o.Str("}");
  }

  // The body. Segments end where a style run or an object run ends; after an image the
  // position has moved past the object segment's end, so both ends are tested with >=.
  const uint32_t defaultSize = GetDefaultSize(def);
  // The state the body starts from, said once: other readers take attributes that a
  // document leaves unsaid from their own defaults (12 points), and some apply the first
  // word of an attribute to the text before it.
  o.Str("\\plain");
  o.Word("fs", 2 * static_cast<int64_t>(defaultSize));
  o.Str(" ");
  int64_t lastFont = 0, lastColor = 0, lastHighlight = 0, lastSize = defaultSize;
  int lastBold = 0, lastItalic = 0, lastStrike = 0, lastUnderline = 0;
  uint32_t styleEnd = start, objectEnd = start;
  size_t nextSegment = 0;
  const uint32_t kPiece = 4096;
  std::vector<KxChar> piece(kPiece + 1);
  uint32_t pieceStart = start, pieceLength = 0;
  for (uint32_t pos = start; pos < end;) {
    if (pos >= objectEnd) {
      int32_t kind = 0, value = 0;
      uint32_t remaining = 0;
      int found = doc.GetObjectAt(pos, &kind, &value, &remaining);
      objectEnd = pos + std::max<uint32_t>(remaining, 1);
      if (found && kind == ObjectImage) {
        auto it = std::lower_bound(images.begin(), images.end(), value);
        if (it != images.end() && *it == value) {
          o.Word("kximg", (it - images.begin()) + 1);
          o.Str(" ");
          pos = std::min(objectEnd, end);
          continue;
        }
      }
    }
    if (pos >= styleEnd) {
      // The segment that holds pos: the next one, or a later one when an image stood over
      // the end of the last (the rest of a segment has the style and end of the whole).
      auto segmentEnd = [&](size_t i) { return segments[i].position + segments[i].remaining; };
      while (nextSegment < segments.size() && segmentEnd(nextSegment) <= pos) ++nextSegment;
      StyleRecord rec = base;
      if (nextSegment < segments.size() && segments[nextSegment].position <= pos) {
        rec = segments[nextSegment].record;
        styleEnd = segmentEnd(nextSegment);
      } else {
        uint32_t remaining = 0;
        doc.GetStyleAt(pos, &rec, &remaining);
        styleEnd = pos + std::max<uint32_t>(remaining, 1);
      }
      uint32_t fontIndex = 0, size = 0;
      KxColor c = 0;
      int64_t font = rec.GetFontIndex(&fontIndex) ? PositionIn(fonts, fontIndex) : 0;
      int64_t color = 0, highlight = 0;
      if (rec.flags & StyleTextColor)
        color = colorNumber[KxRgb(rec.textR, rec.textG, rec.textB)];
      else if (listDefaults)
        color = colorNumber[GetDefaultTextColor(def)];
      if (rec.GetBackColor(&c))
        highlight = colorNumber[c];
      else if (listDefaults)
        highlight = colorNumber[GetDefaultBackColor(def)];
      int64_t sz = rec.GetSize(&size) ? size : defaultSize;
      int bold = (rec.flags & StyleBold) != 0, italic = (rec.flags & StyleItalic) != 0;
      int strike = (rec.flags & StyleStrikeOut) != 0, underline = (rec.flags & StyleUnderline) != 0;
      int wrote = 0;
      auto number = [&](const char* word, int64_t value, int64_t& last, int64_t written) {
        if (value == last) return;
        last = value;
        o.Word(word, written);
        wrote = 1;
      };
      auto toggle = [&](const char* on, const char* off, int value, int& last) {
        if (value == last) return;
        last = value;
        o.Str(value ? on : off);
        wrote = 1;
      };
      number("f", font, lastFont, font);
      number("cf", color, lastColor, color);
      number("highlight", highlight, lastHighlight, highlight);
      number("fs", sz, lastSize, 2 * sz);
      toggle("\\b", "\\b0", bold, lastBold);
      toggle("\\i", "\\i0", italic, lastItalic);
      toggle("\\strike", "\\strike0", strike, lastStrike);
      toggle("\\ul", "\\ulnone", underline, lastUnderline);
      if (wrote) o.Str(" ");
    }
    const uint32_t chunkEnd = std::min(end, std::min(styleEnd, objectEnd));
    // The text is read ahead in pieces that may hold several chunks; a piece does not end
    // between CR and LF (a CR at its end is read again with the next piece), and the chunks
    // are written one by one, so a CR LF pair across a chunk's end stays two units.
    while (pos < chunkEnd) {
      if (pos < pieceStart || pos >= pieceStart + pieceLength) {
        pieceStart = pos;
        pieceLength = doc.GetText(pos, piece.data(), std::min(kPiece, end - pos));
        if (pieceLength == 0) {
          pos = chunkEnd;
          break;
        }
        if (pieceLength > 1 && piece[pieceLength - 1] == 13 && pos + pieceLength < end) --pieceLength;
      }
      const uint32_t got = std::min(chunkEnd, pieceStart + pieceLength) - pos;
      o.Text(piece.data() + (pos - pieceStart), got, 0);
      pos += got;
    }
  }
  o.Str("}");
  const uint32_t count = static_cast<uint32_t>(offset);
  o.Byte(0);
  out.resize(offset);
  return count;
}
