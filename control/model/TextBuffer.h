// TextBuffer: the document's UTF-16 text in a sorted vector of blocks of nominal size
// B = 5120 units, so that an edit moves at most a few thousand units.
#pragma once

#include <cstdint>
#include <vector>

#include "KxPlatform.h"
#include "RecursiveLock.h"
#include "SortedSearch.h"

struct TextBlock {
  uint32_t start;              // position of the block's first unit
  std::vector<KxChar> chars;   // the block's units
};

// Key search over the blocks' first positions.
SearchResult BinarySearchBlocks(const TextBlock* blocks, int64_t count, uint32_t position);

class TextBuffer;

// A position inside the blocks. Used under the control lock; it takes no lock itself.
class TextIterator {
 public:
  explicit TextIterator(const TextBuffer* buffer = nullptr) : m_block(0), m_offset(0), m_buffer(buffer) {}

  const KxChar* Get() const;
  uint32_t GetPosition() const;
  uint32_t GetBufferLength() const;
  void SeekLast();
  void Seek(uint32_t position);
  TextIterator Next();
  TextIterator Prev();
  void Advance(int32_t delta);
  TextIterator Offset(int32_t delta) const;
  TextIterator OffsetBack(int32_t delta) const { return Offset(-delta); }

  uint32_t m_block;
  uint32_t m_offset;
  const TextBuffer* m_buffer;
};

// Every operation either completes or, when memory for it cannot be had, throws
// std::bad_alloc and leaves the text as it was (only unused zero units past the length
// may remain from SetLength).
class TextBuffer {
 public:
  TextBuffer() = default;
  ~TextBuffer() = default;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  uint32_t GetLength() const { return m_length; }
  // Counts the calls that may change the text, so that what was found in it can be known
  // to hold still.
  uint32_t Changes() const { return m_changes; }
  uint32_t GetBlockLength();
  uint32_t FindBlock(uint32_t position);
  uint32_t GetText(uint32_t position, KxChar* dest, uint32_t count);
  void Insert(uint32_t position, const KxChar* src, uint32_t count);
  void Delete(uint32_t position, uint32_t count);
  void SetLength(uint32_t length);
  void Write(uint32_t position, const KxChar* src, uint32_t count, int grow);
  void Clear();
  // Exchanges the texts of the two buffers.
  void Swap(TextBuffer& other);
  void RemoveBlock(uint32_t index);
  void Rebalance();

  TextIterator Begin() const { return TextIterator(this); }
  TextIterator At(uint32_t position) const {
    TextIterator it(this);
    it.Seek(position);
    return it;
  }

  const std::vector<TextBlock>& Blocks() const { return m_blocks; }

  uint32_t m_blockSize = 5120;
  std::vector<TextBlock> m_blocks;
  uint32_t m_length = 0;
  uint32_t m_changes = 0;
  RecursiveLock m_lock;

 private:
  uint32_t FindBlockUnlocked(uint32_t position) const;
  size_t RepackInsert(uint32_t i, uint32_t k, const KxChar* src, uint32_t count);
  void RebalanceAround(size_t first, size_t after);
  int MergeShortBlock(size_t a);
  friend class TextIterator;
};
