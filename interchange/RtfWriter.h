// The RTF writer: a range of a styled document as RTF bytes in the ANSI code page, with a
// font table, a colour table, the control's own image table (\kximagetbl with \kximg
// entries) and a body of text with the formatting words that change between style
// segments and image references where inline images stand. RtfReader reads it back.
//
// It reads the document through RtfDocument, so it runs on the control's containers and,
// natively, on a bare model alike; it makes no window or GDI calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KxPlatform.h"
#include "StyleRecord.h"
#include "StyleRuns.h"

// What the writer reads of a document. Positions and lengths count UTF-16 units.
class RtfDocument {
 public:
  virtual ~RtfDocument() {}
  virtual uint32_t GetTextLength() = 0;
  // 1 inside a style run with its record and the units to its end; 0 in a gap with the
  // units to the next run or the text end (record untouched).
  virtual int GetStyleAt(uint32_t position, StyleRecord* record, uint32_t* remaining) = 0;
  // The answers of GetStyleAt from `position` on to `end`, run by run and gap by gap, in
  // one call (StyleStep; `gap` the record of a gap); 0 when the document cannot give
  // them so, and the writer asks GetStyleAt.
  virtual int GetStyleSteps(uint32_t, uint32_t, const StyleRecord&, std::vector<StyleStep>&) { return 0; }
  // 1 inside an object run with its kind and value and the units to its end; 0 in a gap.
  virtual int GetObjectAt(uint32_t position, int32_t* kind, int32_t* value, uint32_t* remaining) = 0;
  // Copies up to `count` units from `position`; the number copied.
  virtual uint32_t GetText(uint32_t position, KxChar* dest, uint32_t count) = 0;
  // The face of a FontNameTable entry (entry 0 for an index outside the table).
  virtual void GetFaceName(uint32_t index, KxChar out[32]) = 0;
  // 1 and the path or resource key of an image id appended to `out`, or 0.
  virtual int GetImagePath(int32_t id, std::vector<KxChar>& out) = 0;
  virtual const StyleRecord& GetDefaultStyle() = 0;
};

// Text modes: escaped writes every character above U+007F as \uN with its ANSI bytes as
// the fallback; raw writes the ANSI bytes of every character the code page holds (a byte
// 0x5C, 0x7B or 0x7D escaped, so a double-byte trail byte is never read as a control
// character) and \uN for the others.
enum RtfTextMode { RtfEscaped = 0, RtfRawAnsi = 1 };

// Writes [start, start + length) (clipped to the text) into `out`, emptied first; the RTF
// ends with "}" and one NUL byte. The result counts the bytes up to the "}".
uint32_t WriteRtfDocument(RtfDocument& doc, uint32_t start, uint32_t length, std::vector<char>& out, int rawAnsi);

// Body text in either mode, appended at `offset` (advanced by the bytes written): "\",
// "{" and "}" escaped, a CR LF pair as \par, a lone CR or LF as a hex escape. `count`
// units, or up to the NUL when count is negative.
void AppendRtfText(std::vector<char>& out, size_t& offset, const KxChar* text, int32_t count);
void AppendAnsiText(std::vector<char>& out, size_t& offset, const KxChar* text, int32_t count);
