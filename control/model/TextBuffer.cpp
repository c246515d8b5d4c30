/*
 * Edits text held in blocks that follow each other without gaps, and walks it with an iterator
 * made of a block index and an offset. An edit finds its block by bisection on `start`, changes
 * the units there, shifts the starts behind it and then lets RebalanceAround merge short blocks
 * near by. Lookups and copies work only while each block starts where the one before it ends. The
 * blocks may hold more units than m_length, and the iterator sees those spare units too. Methods
 * that hold the lock call others that take it, so it must be recursive.
 */
#include "TextBuffer.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

SearchResult BinarySearchBlocks(const TextBlock* blocks, int64_t count, uint32_t position) {
  return BisectKeys(count, position, [&](int64_t i) { return blocks[i].start; });
}

// When no block starts at the position, the index is taken as the insertion place, and the block
// before it is the answer: with starts 0, 5120 and 10240, position 6000 gives place 2 and so block
// 1. A position past the end gives the last block. The 0 for an empty buffer is no valid index.
uint32_t TextBuffer::FindBlockUnlocked(uint32_t position) const {
  if (m_blocks.empty()) return 0;
  SearchResult r = BinarySearchBlocks(m_blocks.data(), static_cast<int64_t>(m_blocks.size()), position);
  if (r.found) return r.index;
  return r.index > 0 ? r.index - 1 : 0;
}

uint32_t TextBuffer::FindBlock(uint32_t position) {
  KxLockGuard g(m_lock);
  return FindBlockUnlocked(position);
}

uint32_t TextBuffer::GetBlockLength() {
  KxLockGuard g(m_lock);
  if (m_blocks.empty()) return 0;
  const TextBlock& last = m_blocks.back();
  return last.start + static_cast<uint32_t>(last.chars.size());
}

uint32_t TextBuffer::GetText(uint32_t position, KxChar* dest, uint32_t count) {
  KxLockGuard g(m_lock);
  if (position >= m_length || m_blocks.empty()) return 0;
  count = std::min(count, m_length - position);
  uint32_t i = FindBlockUnlocked(position);
  uint32_t done = 0;
  while (done < count && i < m_blocks.size()) {
    const TextBlock& b = m_blocks[i];
    uint32_t off = position - b.start;
    uint32_t k = std::min(count - done, static_cast<uint32_t>(b.chars.size()) - off);
    std::memcpy(dest + done, b.chars.data() + off, k * sizeof(KxChar));
    done += k;
    position += k;
    ++i;
  }
  return done;
}

void TextBuffer::Insert(uint32_t position, const KxChar* src, uint32_t count) {
  KxLockGuard g(m_lock);
  ++m_changes;
  if (position > m_length || count == 0) return;
  // An empty text may have no block to insert into. SetLength comes first because Write does
  // nothing while m_length is 0.
  if (m_length == 0 && position == 0) {
    SetLength(count);
    Write(0, src, count, 1);
    return;
  }
  const uint32_t B = m_blockSize;
  uint32_t i = FindBlockUnlocked(position);
  TextBlock& blk = m_blocks[i];
  uint32_t k = position - blk.start;
  uint32_t s = static_cast<uint32_t>(blk.chars.size());
  size_t after = i + 1;  // the first block the insertion did not touch
  // A block may grow to 2B units, 10240 by default: 6000 plus 4000 stay one block, 6000 plus 5000
  // are re-packed. The 64-bit sum keeps a huge count from wrapping below the limit.
  if (static_cast<uint64_t>(s) + count <= 2ull * B) {
    blk.chars.insert(blk.chars.begin() + k, src, src + count);
    for (size_t j = i + 1; j < m_blocks.size(); ++j) m_blocks[j].start += count;
  } else {
    after = RepackInsert(i, k, src, count);
  }
  m_length += count;
  RebalanceAround(i, after);
}

// Re-packs block i with `count` units inserted at offset k into blocks of exactly B units
// (the pieces head, inserted units, tail, an empty piece skipped). The new blocks are made
// before block i changes, so that an allocation that fails leaves the buffer as it was.
// Returns the index of the first block after the new ones.
size_t TextBuffer::RepackInsert(uint32_t i, uint32_t k, const KxChar* src, uint32_t count) {
  struct Piece {
    const KxChar* p;
    uint32_t n;
  };
  const uint32_t B = m_blockSize;
  TextBlock& blk = m_blocks[i];
  const uint32_t s = static_cast<uint32_t>(blk.chars.size());
  // With k > B and k < s block i keeps its head and the new blocks follow it; otherwise
  // they take its place.
  const bool keepHead = k > B && k < s;
  // With B = 5120, a block of 6000 units, k = 5500 and count = 5000, the head of 5500 stays and
  // the other 5000 + 500 units form new blocks of 5120 and 380. The pieces point into the old
  // block, so it must not change until they are copied.
  Piece pieces[3] = {{blk.chars.data(), keepHead ? 0 : k}, {src, count}, {blk.chars.data() + k, s - k}};
  std::vector<TextBlock> fresh;
  fresh.reserve((static_cast<size_t>(pieces[0].n) + count + pieces[2].n) / B + 1);
  TextBlock cur;
  cur.start = keepHead ? blk.start + k : blk.start;
  cur.chars.reserve(B);
  for (const Piece& pc : pieces) {
    uint32_t used = 0;
    while (used < pc.n) {
      uint32_t take = std::min(pc.n - used, B - static_cast<uint32_t>(cur.chars.size()));
      cur.chars.insert(cur.chars.end(), pc.p + used, pc.p + used + take);
      used += take;
      if (cur.chars.size() == B) {
        uint32_t next = cur.start + B;
        fresh.push_back(std::move(cur));
        cur = TextBlock();
        cur.start = next;
        cur.chars.reserve(B);
      }
    }
  }
  // A total that is a multiple of B leaves `cur` empty; an empty block would share its start with
  // the block after it.
  if (!cur.chars.empty()) fresh.push_back(std::move(cur));
  m_blocks.reserve(m_blocks.size() + fresh.size());
  // Nothing below allocates (and `blk` may have moved with the reserve).
  size_t insertAt = i;
  if (keepHead) {
    m_blocks[i].chars.resize(k);
    insertAt = i + 1;
  } else {
    m_blocks.erase(m_blocks.begin() + i);
  }
  const size_t after = insertAt + fresh.size();
  m_blocks.insert(m_blocks.begin() + insertAt, std::make_move_iterator(fresh.begin()),
                  std::make_move_iterator(fresh.end()));
  for (size_t j = after; j < m_blocks.size(); ++j) m_blocks[j].start += count;
  return after;
}

void TextBuffer::Delete(uint32_t position, uint32_t count) {
  KxLockGuard g(m_lock);
  ++m_changes;
  if (position > m_length || m_blocks.empty()) return;
  count = std::min(count, m_length - position);
  if (count == 0) return;
  uint32_t i = FindBlockUnlocked(position);
  const size_t first = i;
  size_t after = i;  // the first block the deletion did not touch
  int64_t shift = 0;
  uint32_t remaining = count;
  // `position` stays fixed while later text slides down to it. Deleting 300 units at 5000 from
  // blocks starting at 0 and 5120 takes 120 from the first; the second then starts at 5120 - 120 =
  // 5000, so its offset is 0 and it loses 180. The loop goes on after that, because the later
  // starts must drop by the full 300.
  while (i < m_blocks.size()) {
    TextBlock& b = m_blocks[i];
    b.start = static_cast<uint32_t>(b.start + shift);
    if (remaining > 0) {
      uint32_t off = position - b.start;
      uint32_t k = std::min(remaining, static_cast<uint32_t>(b.chars.size()) - off);
      shift -= k;
      remaining -= k;
      if (off == 0 && k == b.chars.size()) {
        RemoveBlock(i);
        after = i;
        continue;  // the next block now has index i; it still gets the shift
      }
      b.chars.erase(b.chars.begin() + off, b.chars.begin() + off + k);
      after = i + 1;
    }
    ++i;
  }
  m_length -= count;
  RebalanceAround(first, after);
}

// Growing pads the last block to B units, then adds whole zeroed blocks; shrinking to a nonzero
// length only lowers m_length. Since m_length is set last, a failed allocation leaves the old
// length in force.
void TextBuffer::SetLength(uint32_t length) {
  KxLockGuard g(m_lock);
  ++m_changes;
  if (length == 0) {
    Clear();
    return;
  }
  uint32_t c = GetBlockLength();
  if (c >= length) {
    m_length = length;
    return;
  }
  const uint32_t B = m_blockSize;
  uint32_t rest = length - c;
  uint32_t next = c;
  if (!m_blocks.empty() && m_blocks.back().chars.size() < B) {
    uint32_t d = B - static_cast<uint32_t>(m_blocks.back().chars.size());
    m_blocks.back().chars.resize(B, 0);
    next += d;
    if (d >= rest) {
      m_length = length;
      return;
    }
    rest -= d;
  }
  // For 12000 units on an empty buffer this is 12000 / 5120 + 1 = 3 blocks, at 0, 5120 and 10240.
  // An exact multiple gets one wholly spare block.
  uint32_t blocks = rest / B + 1;
  for (uint32_t j = 0; j < blocks; ++j) {
    TextBlock b;
    b.start = next;
    b.chars.assign(B, 0);
    m_blocks.push_back(std::move(b));
    next += B;
  }
  m_length = length;
}

// Overwrites units in place. `position` must be below m_length even with `grow`, which lengthens
// the text when the range runs past its end; without it the range is cut there.
void TextBuffer::Write(uint32_t position, const KxChar* src, uint32_t count, int grow) {
  KxLockGuard g(m_lock);
  ++m_changes;
  if (m_length == 0 || position >= m_length) return;
  if (grow && static_cast<uint64_t>(position) + count >= m_length)
    SetLength(position + count);
  else
    count = std::min(count, m_length - position);
  uint32_t i = FindBlockUnlocked(position);
  while (count > 0 && i < m_blocks.size()) {
    TextBlock& b = m_blocks[i];
    uint32_t off = position - b.start;
    uint32_t k = std::min(count, static_cast<uint32_t>(b.chars.size()) - off);
    std::memcpy(b.chars.data() + off, src, k * sizeof(KxChar));
    src += k;
    position += k;
    count -= k;
    ++i;
  }
}

void TextBuffer::Clear() {
  KxLockGuard g(m_lock);
  ++m_changes;
  m_blocks.clear();
  m_length = 0;
}

// The block size goes along with the blocks that were cut to it, while each buffer keeps its own
// change count.
void TextBuffer::Swap(TextBuffer& other) {
  if (&other == this) return;
  KxLockGuard g(m_lock), h(other.m_lock);
  ++m_changes;
  ++other.m_changes;
  m_blocks.swap(other.m_blocks);
  std::swap(m_length, other.m_length);
  std::swap(m_blockSize, other.m_blockSize);
}

// Leaves the later starts and m_length as they were; the caller has to correct both, as Delete
// does.
void TextBuffer::RemoveBlock(uint32_t index) {
  KxLockGuard g(m_lock);
  ++m_changes;
  if (index < m_blocks.size()) m_blocks.erase(m_blocks.begin() + index);
}

// The change count stays, because no unit gets another position. A TextIterator made earlier may
// still name a different unit after a merge, since it holds a block index.
void TextBuffer::Rebalance() {
  KxLockGuard g(m_lock);
  if (m_blocks.size() < 2) return;
  size_t a = 0;
  while (a < m_blocks.size()) {
    if (!MergeShortBlock(a)) ++a;
  }
}

// Rebalances only blocks [first, after) that an edit touched and their two neighbours: the
// blocks elsewhere are as the last edit left them, so that an edit costs the same in a
// small and in a large text.
void TextBuffer::RebalanceAround(size_t first, size_t after) {
  if (m_blocks.size() < 2) return;
  size_t a = first > 0 ? first - 1 : 0;
  size_t end = std::min(after + 1, m_blocks.size());
  while (a < end) {
    if (MergeShortBlock(a))
      --end;  // one block of the range went into another
    else
      ++a;
  }
}

// Merges block a, when it is short, into a neighbour: 1 when it went (the block now at
// index a is to be examined next), 0 when it stays. A merge whose memory cannot be had is
// left out: the blocks are then only less compact.
int TextBuffer::MergeShortBlock(size_t a) {
  const size_t B = m_blockSize;
  const size_t sa = m_blocks[a].chars.size();
  // Short means under B / 2, 2560 units by default, and a merged block must stay under 2B: 2000
  // units join a neighbour of 8000 but not one of 8240.
  if (sa >= B / 2) return 0;
  try {
    // A merge to the left keeps the neighbour's start; one to the right must take over block a's.
    // The insert, which may allocate, precedes the erase, so a failure loses no units.
    if (a > 0 && m_blocks[a - 1].chars.size() + sa < 2 * B) {
      auto& prev = m_blocks[a - 1].chars;
      prev.insert(prev.end(), m_blocks[a].chars.begin(), m_blocks[a].chars.end());
      m_blocks.erase(m_blocks.begin() + a);
      return 1;
    }
    if (a + 1 < m_blocks.size() && sa + m_blocks[a + 1].chars.size() < 2 * B) {
      auto& next = m_blocks[a + 1].chars;
      next.insert(next.begin(), m_blocks[a].chars.begin(), m_blocks[a].chars.end());
      m_blocks[a + 1].start = m_blocks[a].start;
      m_blocks.erase(m_blocks.begin() + a);
      return 1;  // the merged block may still be short
    }
  } catch (const std::bad_alloc&) {
  }
  return 0;
}

// --- TextIterator ------------------------------------------------------------------------

namespace {
// Get returns this unit's address when the iterator is on no unit, so callers can read the result
// without a null test.
const KxChar kNoUnit = 0;
}

const KxChar* TextIterator::Get() const {
  if (!m_buffer || m_block >= m_buffer->m_blocks.size()) return &kNoUnit;
  const TextBlock& b = m_buffer->m_blocks[m_block];
  if (m_offset >= b.chars.size()) return &kNoUnit;
  return b.chars.data() + m_offset;
}

uint32_t TextIterator::GetPosition() const {
  if (!m_buffer || m_block >= m_buffer->m_blocks.size()) return 0;
  return m_buffer->m_blocks[m_block].start + m_offset;
}

// Includes spare units, so SeekLast and Advance can land at or past the buffer's m_length.
uint32_t TextIterator::GetBufferLength() const {
  if (!m_buffer || m_buffer->m_blocks.empty()) return 0;
  const TextBlock& last = m_buffer->m_blocks.back();
  return last.start + static_cast<uint32_t>(last.chars.size());
}

void TextIterator::SeekLast() {
  if (!m_buffer || m_buffer->m_blocks.empty()) {
    m_block = 0;
    m_offset = 0;
    return;
  }
  m_block = static_cast<uint32_t>(m_buffer->m_blocks.size() - 1);
  size_t n = m_buffer->m_blocks[m_block].chars.size();
  m_offset = n ? static_cast<uint32_t>(n - 1) : 0;
}

// A position past the stored units is pulled back to the last unit of the block found, so a caller
// that must notice the end has to compare positions itself.
void TextIterator::Seek(uint32_t position) {
  if (!m_buffer || m_buffer->m_blocks.empty()) {
    m_block = 0;
    m_offset = 0;
    return;
  }
  m_block = m_buffer->FindBlockUnlocked(position);
  const TextBlock& b = m_buffer->m_blocks[m_block];
  m_offset = position - b.start;
  if (m_offset >= b.chars.size()) m_offset = b.chars.empty() ? 0 : static_cast<uint32_t>(b.chars.size() - 1);
}

// Returns the iterator as it was before the step, like a postfix increment. On the last unit it
// stays put, so a loop needs its own end test.
TextIterator TextIterator::Next() {
  TextIterator was = *this;
  if (!m_buffer || m_block >= m_buffer->m_blocks.size()) {
    SeekLast();
    return was;
  }
  const auto& blocks = m_buffer->m_blocks;
  if (m_offset + 1 < blocks[m_block].chars.size()) {
    ++m_offset;
  } else if (m_block + 1 < blocks.size()) {
    ++m_block;
    m_offset = 0;
  } else {
    SeekLast();
  }
  return was;
}

TextIterator TextIterator::Prev() {
  TextIterator was = *this;
  if (!m_buffer || m_block >= m_buffer->m_blocks.size() ||
      (m_block + 1 == m_buffer->m_blocks.size() && m_offset >= m_buffer->m_blocks[m_block].chars.size())) {
    SeekLast();
    return was;
  }
  if (m_offset > 0) {
    --m_offset;
  } else if (m_block > 0) {
    --m_block;
    size_t n = m_buffer->m_blocks[m_block].chars.size();
    m_offset = n ? static_cast<uint32_t>(n - 1) : 0;
  }
  return was;
}

void TextIterator::Advance(int32_t delta) {
  if (delta == 0) return;
  if (!m_buffer || m_buffer->m_blocks.empty()) {
    m_block = 0;
    m_offset = 0;
    return;
  }
  // Moves inside one block change only the offset. The negation is done in 64 bits because the
  // lowest int32_t has no positive counterpart.
  if (m_block < m_buffer->m_blocks.size()) {
    size_t n = m_buffer->m_blocks[m_block].chars.size();
    if (delta > 0 && static_cast<uint64_t>(m_offset) + static_cast<uint32_t>(delta) < n) {
      m_offset += static_cast<uint32_t>(delta);
      return;
    }
    if (delta < 0 && static_cast<int64_t>(m_offset) > -static_cast<int64_t>(delta)) {
      m_offset -= static_cast<uint32_t>(-static_cast<int64_t>(delta));
      return;
    }
  }
  // An iterator whose block index is past the blocks reports position 0 and so moves from the
  // start. Targets outside the text stop at the first or last unit.
  int64_t pos = GetPosition();
  if (delta < 0 && -static_cast<int64_t>(delta) > pos) {
    m_block = 0;
    m_offset = 0;
    return;
  }
  int64_t target = pos + delta;
  if (target > static_cast<int64_t>(GetBufferLength()))
    SeekLast();
  else
    Seek(static_cast<uint32_t>(target));
}

TextIterator TextIterator::Offset(int32_t delta) const {
  TextIterator copy = *this;
  copy.Advance(delta);
  return copy;
}
