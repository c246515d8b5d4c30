// LineRecords: the line table's records, in text order, kept so that an edit costs what it
// changes and not what follows it, as a text editor's line index is kept.
//
// The records lie in a gap buffer: one vector with a gap of free slots at the place of the
// last insertion or erasure, so that putting lines in or taking them out near the last
// edit moves only the records between the two places. Appending at the end and cutting the
// tail never move the gap.
//
// The ends and bottoms of the records from one line on (the step line) are kept relative
// to a pending step (a position delta and a y delta): shifting every record from a line to
// the last only moves the step line there and adds to the step, which costs the number of
// records between the old and the new step line. A record is read with the step added, so
// every reader sees the absolute ends and bottoms, with the wrapping arithmetic a shift
// always had.
//
// Platform-free; no lock of its own: the line table's lock guards it. Reading changes
// nothing, so readers under the control lock are as safe as with a plain vector.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "SortedSearch.h"

enum LineFlags : uint8_t {
  LineEstimated = 0x01,     // laid out by estimate, or one oversized unit alone
  LineHasBreak = 0x02,      // a change of character class was met in the line
  LineWrapped = 0x04,       // broken at an opportunity because the next unit did not fit
  LineParagraphEnd = 0x08,  // ends with a hard break
  LineHasObject = 0x10      // holds an inline object
};

#pragma pack(push, 1)
struct LineRecord {
  uint32_t end;      // position just after the line's last unit
  uint32_t bottom;   // document y of the line's bottom edge
  uint16_t width;    // content width in pixels
  uint8_t descent;   // largest font descent on the line
  uint8_t flags;     // LineFlags
};
#pragma pack(pop)
static_assert(sizeof(LineRecord) == 12, "LineRecord is 12 bytes");

class LineRecords {
 public:
  // Reads the records in order, each by value with its step applied.
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = LineRecord;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = LineRecord;

    const_iterator() = default;
    const_iterator(const LineRecords* records, size_t index) : m_records(records), m_index(index) {}
    LineRecord operator*() const { return (*m_records)[m_index]; }
    const_iterator& operator++() {
      ++m_index;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++m_index;
      return was;
    }
    const_iterator operator+(difference_type n) const { return {m_records, m_index + n}; }
    difference_type operator-(const const_iterator& other) const {
      return static_cast<difference_type>(m_index) - static_cast<difference_type>(other.m_index);
    }
    bool operator==(const const_iterator& other) const { return m_index == other.m_index; }
    bool operator!=(const const_iterator& other) const { return m_index != other.m_index; }
    size_t Index() const { return m_index; }

   private:
    const LineRecords* m_records = nullptr;
    size_t m_index = 0;
  };

  LineRecords() = default;
  LineRecords& operator=(const std::vector<LineRecord>& records) {
    clear();
    Insert(0, records.data(), records.size());
    return *this;
  }

  size_t size() const { return m_body.size() - m_gapLength; }
  bool empty() const { return size() == 0; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  // Record i (below size()) with its step applied.
  LineRecord operator[](size_t i) const {
    LineRecord r = m_body[Physical(i)];
    if (i >= m_stepLine) {
      r.end += m_stepEnd;
      r.bottom += m_stepBottom;
    }
    return r;
  }
  LineRecord back() const { return (*this)[size() - 1]; }
  // Copies of every record, in order.
  std::vector<LineRecord> ToVector() const {
    std::vector<LineRecord> all;
    all.reserve(size());
    for (size_t i = 0; i < size(); ++i) all.push_back((*this)[i]);
    return all;
  }

  void clear() {
    m_body.clear();
    m_gapStart = m_gapLength = 0;
    ClearStep();
  }
  void shrink_to_fit() {
    std::vector<LineRecord> all = ToVector();
    clear();
    m_body.swap(all);
    m_body.shrink_to_fit();
  }
  void push_back(const LineRecord& record) { Insert(size(), &record, 1); }
  // Inserts the records [first, last) of a vector (or any contiguous range) before `at`.
  template <class Source>
  void insert(const_iterator at, Source first, Source last) {
    const size_t count = static_cast<size_t>(std::distance(first, last));
    if (count) Insert(at.Index(), &*first, count);
  }
  void erase(const_iterator first, const_iterator last) { Erase(first.Index(), last.Index() - first.Index()); }

  // Puts `count` records with absolute ends and bottoms in before record `at`.
  void Insert(size_t at, const LineRecord* records, size_t count) {
    if (count == 0) return;
    at = std::min(at, size());
    if (at == size() && m_gapStart != at) {
      // After the last record, with the gap elsewhere: at the vector's own end.
      m_body.insert(m_body.end(), records, records + count);
    } else {
      MakeGap(at, count);
      std::copy(records, records + count, m_body.begin() + static_cast<std::ptrdiff_t>(m_gapStart));
      m_gapStart += count;
      m_gapLength -= count;
    }
    // Records put in at or before the step line come before it; after it, they hold the
    // step back from their absolute values like their neighbours.
    if (at <= m_stepLine) {
      m_stepLine += count;
    } else {
      for (size_t i = at; i < at + count; ++i) Unstep(&m_body[Physical(i)]);
    }
  }
  // Takes out `count` records from record `first` on (clipped to the table).
  void Erase(size_t first, size_t count) {
    const size_t n = size();
    if (first >= n) return;
    count = std::min(count, n - first);
    if (count == 0) return;
    if (first + count == n) {
      DropTail(first);
    } else {
      MoveGap(first);
      m_gapLength += count;
    }
    if (m_stepLine >= first + count)
      m_stepLine -= count;
    else if (m_stepLine > first)
      m_stepLine = first;
  }

  // Replaces record i (below size()) with one of absolute end and bottom.
  void Set(size_t i, const LineRecord& record) {
    LineRecord& stored = m_body[Physical(i)];
    stored = record;
    if (i >= m_stepLine) Unstep(&stored);
  }
  // Sets flag bits on record i (below size()).
  void AddFlags(size_t i, uint8_t flags) { m_body[Physical(i)].flags |= flags; }

  // Adds yDelta to the bottom and positionDelta to the end of `count` records from `first`
  // on (signed deltas, wrapping arithmetic). A shift that reaches the last record only
  // moves the step.
  void Shift(size_t first, size_t count, int32_t yDelta, int32_t positionDelta) {
    const size_t n = size();
    if (first >= n || count == 0) return;
    if (count < n - first) {
      for (size_t i = first; i < first + count; ++i)
        AddTo(&m_body[Physical(i)], static_cast<uint32_t>(positionDelta), static_cast<uint32_t>(yDelta));
      return;
    }
    MoveStep(first);
    m_stepEnd += static_cast<uint32_t>(positionDelta);
    m_stepBottom += static_cast<uint32_t>(yDelta);
  }

  // Bisection of the ends (or of the bottoms) for a key: found at the record that has it,
  // or not found with the index of the first record past it (the records' ends and bottoms
  // never decrease).
  SearchResult FindEnd(uint32_t position) const {
    return BisectKeys(static_cast<int64_t>(size()), position, [this](int64_t i) { return (*this)[i].end; });
  }
  SearchResult FindBottom(uint32_t y) const {
    return BisectKeys(static_cast<int64_t>(size()), y, [this](int64_t i) { return (*this)[i].bottom; });
  }

 private:
  // Free slots made at least this many at once, and a share of the records more, so that
  // a growing table is copied seldom.
  static constexpr size_t kMinGap = 256;

  size_t Physical(size_t i) const { return i < m_gapStart ? i : i + m_gapLength; }

  static void AddTo(LineRecord* r, uint32_t endDelta, uint32_t bottomDelta) {
    r->end += endDelta;
    r->bottom += bottomDelta;
  }
  void Unstep(LineRecord* r) const {
    r->end -= m_stepEnd;
    r->bottom -= m_stepBottom;
  }
  bool HasStep() const { return m_stepEnd != 0 || m_stepBottom != 0; }
  void ClearStep() {
    m_stepLine = 0;
    m_stepEnd = m_stepBottom = 0;
  }

  // Moves the gap so that it starts before record `at`.
  void MoveGap(size_t at) {
    auto base = m_body.begin();
    const std::ptrdiff_t gap = static_cast<std::ptrdiff_t>(m_gapLength);
    const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(m_gapStart), to = static_cast<std::ptrdiff_t>(at);
    if (m_gapLength && to < from) std::copy_backward(base + to, base + from, base + from + gap);
    if (m_gapLength && to > from) std::copy(base + from + gap, base + to + gap, base + from);
    m_gapStart = at;
  }
  // A gap of at least `count` slots before record `at`.
  void MakeGap(size_t at, size_t count) {
    if (m_gapLength < count) {
      const size_t n = size();
      const size_t gap = count + std::max(kMinGap, n / 2);
      std::vector<LineRecord> grown(n + gap);
      auto base = m_body.begin();
      const std::ptrdiff_t start = static_cast<std::ptrdiff_t>(m_gapStart);
      const std::ptrdiff_t tail = start + static_cast<std::ptrdiff_t>(m_gapLength);
      std::copy(base, base + start, grown.begin());
      std::copy(base + tail, m_body.end(), grown.begin() + start + static_cast<std::ptrdiff_t>(gap));
      m_body.swap(grown);
      m_gapLength = gap;
    }
    MoveGap(at);
  }
  // Drops record `first` and every one after it, and the gap when it lies among them.
  void DropTail(size_t first) {
    if (first >= m_gapStart) {
      m_body.resize(first + m_gapLength);
    } else {
      m_body.resize(first);
      m_gapStart = first;
      m_gapLength = 0;
    }
  }
  // Makes `line` the step line, applying the step to the records between the old step line
  // and it; moving back, the step is taken off the records between, or, when the records
  // after the old step line are fewer, it is applied to them and starts afresh.
  void MoveStep(size_t line) {
    if (line == m_stepLine) return;
    if (!HasStep()) {
      m_stepLine = line;
      return;
    }
    const size_t n = size();
    if (line >= m_stepLine) {
      for (size_t i = m_stepLine; i < line; ++i) AddTo(&m_body[Physical(i)], m_stepEnd, m_stepBottom);
    } else if (m_stepLine - line <= n - m_stepLine) {
      for (size_t i = line; i < m_stepLine; ++i) Unstep(&m_body[Physical(i)]);
    } else {
      for (size_t i = m_stepLine; i < n; ++i) AddTo(&m_body[Physical(i)], m_stepEnd, m_stepBottom);
      m_stepEnd = m_stepBottom = 0;
    }
    m_stepLine = line;
  }

  std::vector<LineRecord> m_body;  // the records, with the gap among them
  size_t m_gapStart = 0;           // index of the first free slot
  size_t m_gapLength = 0;          // number of free slots
  size_t m_stepLine = 0;           // first record whose end and bottom hold the step back
  uint32_t m_stepEnd = 0;          // the step of the ends from the step line on
  uint32_t m_stepBottom = 0;       // the step of the bottoms from the step line on
};
