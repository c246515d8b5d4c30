// LineChunkWalk: one laid-out line of a control walked piece by piece, as painting draws it
// and hit testing measures it: a text chunk shares one style, one link state and one
// object state; an image or another object is a piece of its own. The font of each text
// chunk is put into the device only where StylesNeedFontChange says it changes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "LineTable.h"
#include "ObjectRuns.h"
#include "StyleRecord.h"

enum LinePieceKind { LinePieceEnd = 0, LinePieceText = 1, LinePieceImage = 2, LinePieceObject = 3 };

struct LinePiece {
  int kind = LinePieceEnd;
  uint32_t start = 0;
  uint32_t length = 0;   // units of the text the piece stands for
  int32_t imageId = 0;   // images
  int32_t width = 0;     // images (objects of another kind have no width)
  int32_t height = 0;
};

template <class TEdit, class TDevice>
class LineChunkWalk {
 public:
  // `current` is the style whose font the device holds (all zero for a device just attached
  // with the default base style); the walk keeps it up to date, so a caller that walks line
  // after line with one device carries it from line to line.
  LineChunkWalk(TEdit& edit, TDevice& device, StyleRecord& current, const LineRecord& record, uint32_t lineStart)
      : m_edit(edit), m_device(device), m_p(lineStart), m_lineEnd(record.end), m_recordEnd(record.end),
        m_paragraphEnd((record.flags & LineParagraphEnd) ? 1 : 0), m_current(current) {
    // The break that ends a paragraph (CR, LF, or a pair) is never text, also when a run
    // boundary falls inside the pair.
    if (m_paragraphEnd) {
      KxChar tail[2] = {0, 0};
      const uint32_t n = std::min<uint32_t>(2, m_lineEnd - m_p);
      if (n) edit.m_text.GetText(m_lineEnd - n, tail, n);
      for (uint32_t i = n; i > 0 && (tail[i - 1] == 13 || tail[i - 1] == 10); --i) {
        ++m_stripped;
        --m_lineEnd;
      }
    }
  }

  // The next piece from the current position, whose text (for a text chunk) is in Text();
  // LinePieceEnd when the line is done. The position moves past the piece.
  int Next(LinePiece* piece) {
    *piece = LinePiece();
    const uint32_t length = m_edit.m_nLength;
    while (m_p < m_lineEnd) {
      const uint32_t q = m_p;
      if (m_linkEnd <= q) {
        uint32_t remaining = length - std::min(length, q);
        const KxChar* target = nullptr;
        m_isLink = q < length && m_edit.m_lines.m_links.GetLinkAt(q, &target, &remaining, nullptr) ? 1 : 0;
        m_linkEnd = q + std::max<uint32_t>(remaining, 1);
        m_styleEnd = q;  // the link bit of the style changes with it
      }
      if (m_objectEnd <= q && q < length) {
        int32_t kind = 0, value = 0;
        uint32_t remaining = length - q;
        m_edit.m_objectRuns.GetKindAndValueAt(q, &kind, &value, &remaining, nullptr);
        remaining = std::max<uint32_t>(remaining, 1);
        if (kind != 0) {
          const uint32_t n = std::min(remaining, m_lineEnd - q);
          m_p = q + n;
          m_objectEnd = m_p;
          piece->start = q;
          piece->length = n;
          if (kind == ObjectImage) {
            piece->kind = LinePieceImage;
            piece->imageId = value;
            m_edit.GetObjectImageSize(value, &piece->width, &piece->height);
          } else {
            // Layout gives other objects no width; they are stepped over as one piece.
            piece->kind = LinePieceObject;
            piece->height = m_edit.m_nLineHeight;
          }
          return piece->kind;
        }
        m_objectEnd = q + remaining;
      }
      if (m_styleEnd <= q) {
        StyleRecord style;
        uint32_t remaining = length - std::min(length, q);
        if (!m_edit.m_styleRuns.GetStyleAt(q, &style, &remaining, nullptr)) m_edit.GetDefaultBaseStyle(&style);
        if (m_isLink)
          style.flags = static_cast<uint16_t>(style.flags | StyleLink);
        else
          style.flags = static_cast<uint16_t>(style.flags & ~StyleLink);
        if (m_edit.StylesNeedFontChange(&style, &m_current)) m_edit.SelectStyle(&m_device, &style);
        m_current = style;
        m_styleEnd = q + std::max<uint32_t>(remaining, 1);
      }
      uint32_t end = std::min({m_linkEnd, m_objectEnd, m_styleEnd, m_lineEnd});
      if (end <= q) end = q + 1;  // a boundary passed over (after an image) cannot end a chunk
      uint32_t n = end - q;
      m_text.resize(n);
      n = m_edit.m_text.GetText(q, m_text.data(), n);
      m_text.resize(n);
      // A NUL unit is a blank, as layout measures it: measured, drawn and hit as a space,
      // and the text after it is text like any other.
      std::replace(m_text.begin(), m_text.end(), KxChar(0), KxChar(0x20));
      if (m_text.empty()) {
        m_p = m_lineEnd;
        break;
      }
      piece->kind = LinePieceText;
      piece->start = q;
      piece->length = static_cast<uint32_t>(m_text.size());
      m_p = q + piece->length;
      return piece->kind;
    }
    return LinePieceEnd;
  }

  const KxChar* Text() const { return m_text.data(); }
  uint32_t TextLength() const { return static_cast<uint32_t>(m_text.size()); }
  const StyleRecord& Current() const { return m_current; }
  // Puts a style's font back into the device after it drew something else.
  void Reselect(const StyleRecord& from) {
    if (m_edit.StylesNeedFontChange(&from, &m_current)) m_edit.SelectStyle(&m_device, &m_current);
  }
  int IsLink() const { return m_isLink; }
  uint32_t Position() const { return m_p; }
  // The line's end less the line break cut from it.
  uint32_t LineEnd() const { return m_lineEnd; }
  uint32_t RecordEnd() const { return m_recordEnd; }
  uint32_t Stripped() const { return m_stripped; }

 private:
  TEdit& m_edit;
  TDevice& m_device;
  uint32_t m_p;
  uint32_t m_lineEnd;
  uint32_t m_recordEnd;
  int m_paragraphEnd;
  uint32_t m_linkEnd = 0, m_objectEnd = 0, m_styleEnd = 0;
  int m_isLink = 0;
  uint32_t m_stripped = 0;
  StyleRecord& m_current;
  std::vector<KxChar> m_text;
};
