// ObjectRunList (inline objects: kind 0x1001 is an image whose value is its image id) and
// LinkRunList (links, with an owned target text or none for a detected link). Both are
// sorted, non-overlapping run lists over the control's text positions that follow every
// insertion and deletion; runs never grow.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "KxPlatform.h"
#include "RecursiveLock.h"

enum ObjectKind : int32_t {
  ObjectImage = 0x1001,
  ObjectOther = 0x1002
};

struct ObjectRun {
  uint32_t start;
  uint32_t length;
  int32_t kind;
  int32_t value;
  // 1 unless both kind and value equal the given ones.
  int ObjectValueDiffers(int32_t k, int32_t v) const { return (kind == k && value == v) ? 0 : 1; }
};

struct LinkRun {
  uint32_t start;
  uint32_t length;
  std::unique_ptr<KxChar[]> target;  // zero-terminated, owned; none for a detected link
};

// What both lists share: the lock, the wiring, the run search and the edits that follow
// the text.
template <typename Run>
class KxRunListBase {
 public:
  KxRunListBase() = default;
  KxRunListBase(const KxRunListBase&) = delete;
  KxRunListBase& operator=(const KxRunListBase&) = delete;

  int IsEnabled() const { return m_enabled; }

  // 1 with the run holding `position`, else 0 with the first run after it; not enabled
  // or no runs: 0 and index 0; at or past the text length: 0 and the run count.
  int FindRun(uint32_t position, uint32_t* index);
  void OnInsert(uint32_t position, uint32_t count);
  // Removes every run inside [position, position + length), before or after the text
  // length is reduced.
  void OnDelete(uint32_t position, uint32_t length);
  // Callers hold the lock; the enabled flag is not looked at.
  void RemoveAt(uint32_t index);
  void RemoveEmpty();
  // Under the lock, enabled or not.
  void Clear();

  uint32_t GetRunCount();
  RecursiveLock& GetLock() { return m_lock; }
  // Counts the calls that may change the runs, as TextBuffer::Changes does the text's.
  uint32_t Changes() const { return m_changes; }

 protected:
  uint32_t TextLength() const { return m_length ? *m_length : 0; }
  uint32_t WalkStart(uint32_t position);
  // Gap or run report of GetObjectAt / GetLinkAt; returns the run index or -1 in a gap.
  int64_t Locate(uint32_t position, uint32_t* remaining, uint32_t* runStart);

  RecursiveLock m_lock;
  const uint32_t* m_length = nullptr;
  std::vector<Run> m_runs;
  uint32_t m_changes = 0;
  uint8_t m_enabled = 0;
};

class ObjectRunList : public KxRunListBase<ObjectRun> {
 public:
  ObjectRunList() = default;
  ~ObjectRunList();

  void Enable(const uint32_t* length) {
    KxLockGuard g(m_lock);
    if (m_enabled) return;
    m_length = length;
    m_enabled = 1;
  }

  // 1 inside a run with its kind and value; 0 in a gap (kind and value untouched);
  // remaining and run start as GetStyleAt reports them. Every output may be null.
  int GetObjectAt(uint32_t position, int32_t* kind, int32_t* value, uint32_t* remaining, uint32_t* runStart);
  // GetObjectAt, with kind and value set to 0 in a gap.
  int GetKindAndValueAt(uint32_t position, int32_t* kind, int32_t* value, uint32_t* remaining,
                        uint32_t* runStart);
  // Makes the range one object run of kind and value.
  void SetObjectRange(uint32_t position, uint32_t length, int32_t kind, int32_t value, int removeEmpty);

  std::vector<ObjectRun> GetRuns();
};

class LinkRunList : public KxRunListBase<LinkRun> {
 public:
  LinkRunList() = default;
  ~LinkRunList();

  void Enable(const uint32_t* length) {
    KxLockGuard g(m_lock);
    m_length = length;
    m_enabled = 1;
  }

  // `target` (always given) receives the run's target text, or null for a detected link
  // or a gap. Not enabled: 0, run start 0 and remaining the text length.
  int GetLinkAt(uint32_t position, const KxChar** target, uint32_t* remaining, uint32_t* runStart);
  // Makes the range a link with `target` (null or empty: none), merging with overlapped
  // runs of the same target (case-insensitive).
  void SetLinkRange(uint32_t position, uint32_t length, const KxChar* target, int removeEmpty);
  // Removes every link run without a target that overlaps [position, position + length).
  void RemoveAutoLinksInSpan(uint32_t position, uint32_t length);

  // Start and length of each run, and whether it has a target (for checks).
  struct RunView {
    uint32_t start;
    uint32_t length;
    std::vector<KxChar> target;  // empty for none
  };
  std::vector<RunView> GetRuns();
  // Start and length of each run that meets [from, to) (starts before `to`, ends after
  // `from`), found by bisection, with the text length not looked at.
  std::vector<std::pair<uint32_t, uint32_t>> SpansMeeting(uint32_t from, uint32_t to);
};
