// The undo history: steps, cursor, capacity, typing merge, and the record builders' data.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ObjectRuns.h"
#include "StyleRuns.h"
#include "StyleTable.h"
#include "TextBuffer.h"
#include "UndoHistory.h"
#include "style_test_support.h"

namespace {

// Opens a step holding one record whose value tags it.
UndoStep* TaggedStep(UndoHistory& h, int32_t tag) {
  // The history needs a capacity of at least 1 here. At 0, NewStep hands out no step,
  // NewRecord(nullptr) returns null, and the writes to r below would go through that null pointer.
  UndoStep* s = nullptr;
  EXPECT_EQ(h.NewStep(&s), 1);
  UndoRecord* r = UndoHistory::NewRecord(s);
  r->kind = UndoStyle;
  r->value = tag;
  return s;
}

// Reads only the first record of the step. -1 stands for no current step or a step without
// records, so the tags used in the tests are 0 or more.
int32_t CurrentTag(UndoHistory& h) {
  UndoStep* s = h.GetCurrentStep();
  return s && !s->empty() ? (*s)[0]->value : -1;
}

// Reads the history through its cursor alone and leaves the cursor where it found it. The size of
// back is the cursor's depth: with four steps and the cursor on the second, back gets 2 entries,
// all gets 4, and the last loop steps back twice. Only the size of back is used, as its tags are
// read again on the way forward.
std::vector<int32_t> Tags(UndoHistory& h) {
  // Walk back to the start and forward to the end, reading every step.
  std::vector<int32_t> back;
  while (!h.IsAtStart()) {
    back.push_back(CurrentTag(h));
    h.StepBack();
  }
  std::vector<int32_t> all;
  while (h.CanRedo()) {
    h.StepForward();
    all.push_back(CurrentTag(h));
  }
  // Put the cursor back where it was.
  for (size_t i = back.size(); i < all.size(); ++i) h.StepBack();
  return all;
}

TEST(UndoHistory, CapacityZeroRecordsNothing) {
  UndoHistory h;
  UndoStep* s = reinterpret_cast<UndoStep*>(&h);  // not null, so that the test sees it cleared
  EXPECT_EQ(h.NewStep(&s), 0);
  EXPECT_EQ(s, nullptr);
  const KxChar a[] = {'a'};
  UndoStep* t = nullptr;
  h.AppendTyping(0, a, 1, 6, &t);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(h.GetStepCount(), 0u);
  EXPECT_EQ(h.IsAtStart(), 1);
  EXPECT_EQ(h.CanRedo(), 0);
  EXPECT_EQ(h.GetLock().Count(), 0) << "the history's lock is left free";
}

TEST(UndoHistory, CapacityKeepsTheNewestSteps) {
  UndoHistory h;
  h.SetCapacity(128);
  // Tags 0 to 128 are 129 steps, one more than fits, so only tag 0 is dropped and the list runs
  // from 1 to 128.
  for (int i = 0; i < 129; ++i) TaggedStep(h, i);
  EXPECT_EQ(h.GetStepCount(), 128u);
  std::vector<int32_t> tags = Tags(h);
  ASSERT_EQ(tags.size(), 128u);
  EXPECT_EQ(tags.front(), 1) << "the oldest step went";
  EXPECT_EQ(tags.back(), 128);
  // The capacity never shrinks, and setting it clears.
  h.SetCapacity(4);
  EXPECT_EQ(h.GetCapacity(), 128u);
  EXPECT_EQ(h.GetStepCount(), 0u);
  EXPECT_EQ(h.IsAtStart(), 1);
}

TEST(UndoHistory, CapacityOneReplacesItsStep) {
  UndoHistory h;
  h.SetCapacity(1);
  TaggedStep(h, 1);
  TaggedStep(h, 2);
  EXPECT_EQ(h.GetStepCount(), 1u);
  EXPECT_EQ(CurrentTag(h), 2);
  h.StepBack();
  EXPECT_EQ(h.IsAtStart(), 1);
  EXPECT_EQ(h.GetCurrentStep(), nullptr);
  // Undoing does not remove the step. It stays stored after the cursor, so redo is possible
  // although no step is current.
  EXPECT_EQ(h.CanRedo(), 1);
}

TEST(UndoHistory, CursorWalksAndNewStepDropsTheRedoTail) {
  UndoHistory h;
  h.SetCapacity(8);
  EXPECT_EQ(h.CanRedo(), 0);
  EXPECT_EQ(h.GetCurrentStep(), nullptr);
  for (int i = 1; i <= 4; ++i) TaggedStep(h, i);
  EXPECT_EQ(CurrentTag(h), 4);
  EXPECT_EQ(h.CanRedo(), 0);
  h.StepBack();
  h.StepBack();
  EXPECT_EQ(CurrentTag(h), 2);
  EXPECT_EQ(h.CanRedo(), 1);
  // A new step after two undos reuses the step after the cursor and drops the rest.
  TaggedStep(h, 9);
  EXPECT_EQ(CurrentTag(h), 9);
  EXPECT_EQ(h.CanRedo(), 0);
  // Steps 3 and 4 had been undone, so recording 9 removed both. Step 3 was not merely overwritten
  // with 4 left behind it.
  EXPECT_EQ(Tags(h), (std::vector<int32_t>{1, 2, 9}));
  // Undoing everything and editing again starts a new list.
  while (!h.IsAtStart()) h.StepBack();
  h.StepBack();  // at the start already: stays there
  EXPECT_EQ(h.IsAtStart(), 1);
  EXPECT_EQ(h.CanRedo(), 1);
  // With the cursor at the start, the whole list 1, 2, 9 is redo tail, so this one step replaces
  // all of it.
  TaggedStep(h, 7);
  EXPECT_EQ(Tags(h), (std::vector<int32_t>{7}));
  // Redo at the newest step does nothing.
  h.StepForward();
  EXPECT_EQ(CurrentTag(h), 7);
}

TEST(UndoHistory, TruncateFromMovesTheCursorOffRemovedSteps) {
  UndoHistory h;
  h.SetCapacity(8);
  // The pointers serve as handles: TruncateFrom finds a step by its address. first must stay
  // usable while later steps are added and removed, as it is passed in again after second is gone.
  UndoStep* first = TaggedStep(h, 1);
  UndoStep* second = TaggedStep(h, 2);
  TaggedStep(h, 3);
  // Removes the given step and the ones after it, here 2 and 3. The cursor stood on 3 and has to
  // end on 1, the last step that is left.
  h.TruncateFrom(second);
  EXPECT_EQ(CurrentTag(h), 1);
  EXPECT_EQ(h.GetStepCount(), 1u);
  UndoStep stranger;
  h.TruncateFrom(&stranger);  // not in the list: nothing
  EXPECT_EQ(h.GetStepCount(), 1u);
  h.TruncateFrom(first);
  EXPECT_EQ(h.GetStepCount(), 0u);
  EXPECT_EQ(h.IsAtStart(), 1);
}

TEST(UndoHistory, RecordsAndLastRecord) {
  EXPECT_EQ(UndoHistory::NewRecord(nullptr), nullptr);
  EXPECT_EQ(UndoHistory::GetLastRecord(nullptr), nullptr);
  UndoStep s;
  EXPECT_EQ(UndoHistory::GetLastRecord(&s), nullptr);
  // A step works without a history: NewRecord appends a record to any step it is given. A new
  // record has kind 0, which the builder tests below read as nothing recorded.
  UndoRecord* a = UndoHistory::NewRecord(&s);
  EXPECT_EQ(a->kind, 0);
  EXPECT_EQ(a->value, 0);
  EXPECT_EQ(a->position, 0u);
  EXPECT_EQ(a->length, 0u);
  EXPECT_TRUE(a->data.empty());
  UndoRecord* b = UndoHistory::NewRecord(&s);
  EXPECT_EQ(UndoHistory::GetLastRecord(&s), b);
  UndoHistory::ClearStep(&s);
  EXPECT_TRUE(s.empty());
}

// Turns the bytes of a record back into text. Each unit takes two bytes, low byte first, so 0x2D,
// 0x4E gives 0x4E2D. The bound i + 1 < size leaves out a single byte at the end instead of reading
// past the data.
std::u16string TypedText(const UndoRecord& r) {
  std::u16string out;
  for (size_t i = 0; i + 1 < r.data.size(); i += 2) out += static_cast<char16_t>(r.data[i] | r.data[i + 1] << 8);
  return out;
}

TEST(UndoHistory, TypingMerges) {
  UndoHistory h;
  h.SetCapacity(16);
  const int32_t word = 6, blank = 2;
  struct Key {
    uint32_t position;
    char16_t unit;
    int32_t key;
  };
  // "ab" merge; a space opens a new step; "c" after the space opens another; a letter
  // that does not continue the record (typed elsewhere) opens one too.
  const Key keys[] = {{0, 'a', word}, {1, 'b', word}, {2, ' ', blank}, {3, 'c', word}, {7, 'd', word}};
  // A key merges when its class equals the record's value and its position is the record's end.
  // 'b' at 1 meets the end 0 + 1 with the same class. ' ' at 2 continues the text but has class 2,
  // 'c' at 3 differs from that blank in turn, and 'd' at 7 misses the end, which is 4.
  for (const Key& k : keys) {
    const KxChar u[] = {static_cast<KxChar>(k.unit)};
    // Reset for each key, so that the check below shows a step is handed out for a merged key as
    // well as for a new one.
    UndoStep* s = nullptr;
    h.AppendTyping(k.position, u, 1, k.key, &s);
    ASSERT_NE(s, nullptr);
  }
  EXPECT_EQ(h.GetStepCount(), 4u);
  std::vector<std::u16string> texts;
  while (!h.IsAtStart()) {
    UndoStep* s = h.GetCurrentStep();
    ASSERT_EQ(s->size(), 1u);
    EXPECT_EQ((*s)[0]->kind, UndoInsert);
    // length counts units while data counts bytes, so a merge has to extend both.
    EXPECT_EQ((*s)[0]->length * 2, (*s)[0]->data.size());
    // The walk goes from the newest step to the oldest, so inserting at the front puts the texts
    // in typing order.
    texts.insert(texts.begin(), TypedText(*(*s)[0]));
    h.StepBack();
  }
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"ab", u" ", u"c", u"d"}));
}

TEST(UndoHistory, TypingAfterUndoExtendsTheCurrentStepAndDropsTheUndone) {
  UndoHistory h;
  h.SetCapacity(16);
  const KxChar a[] = {'a'}, b[] = {'b'}, sp[] = {' '}, c[] = {'c'};
  UndoStep* s = nullptr;
  h.AppendTyping(0, a, 1, 6, &s);
  s = nullptr;
  h.AppendTyping(1, sp, 1, 2, &s);
  h.StepBack();  // the space is undone
  EXPECT_EQ(h.CanRedo(), 1);
  s = nullptr;
  // The cursor is back on the "a" step, whose record ends at 1 and has class 6, so the key merges
  // into it. No new step is opened here, yet the undone space has to go: redoing it would insert
  // at a position that belonged to the text before this key.
  h.AppendTyping(1, b, 1, 6, &s);
  EXPECT_EQ(h.CanRedo(), 0);
  EXPECT_EQ(h.GetStepCount(), 1u);
  EXPECT_EQ(TypedText(*(*h.GetCurrentStep())[0]), u"ab");
  // A surrogate pair is two units of one record.
  const KxChar pair[] = {0xD83D, 0xDE00};
  s = nullptr;
  // Position 2 continues "ab", but class 32 differs from 6, so the pair starts a step of its own
  // and its length of 2 is not added to the earlier record.
  h.AppendTyping(2, pair, 2, 32, &s);
  EXPECT_EQ((*h.GetCurrentStep())[0]->length, 2u);
  // Counts of 0 or more than 2 and missing units record nothing.
  const uint32_t before = h.GetStepCount();
  s = nullptr;
  h.AppendTyping(4, c, 0, 6, &s);
  h.AppendTyping(4, c, 3, 6, &s);
  h.AppendTyping(4, nullptr, 1, 6, &s);
  EXPECT_EQ(h.GetStepCount(), before);
  EXPECT_EQ(s, nullptr);
}

// The total that fitting the budget keeps for the steps other than the cursor's stays the
// full recount through every operation on the history, as an edit and its undo and redo
// make them: steps opened over a full list and over undone ones, records added and grown
// in the cursor's step, typing merged and not, the cursor walked both ways, truncation,
// clearing, and budgets that drop steps.
TEST(UndoHistory, KeptByteCountEqualsTheRecountAfterRandomOperations) {
  UndoHistory h;
  h.SetCapacity(6);
  std::mt19937 random(23);
  auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  uint32_t fitted = 0, droppedByBudget = 0;
  for (int i = 0; i < 20000; ++i) {
    UndoStep* current = h.GetCurrentStep();
    UndoRecord* last = UndoHistory::GetLastRecord(current);
    const uint32_t before = h.GetStepCount();
    const uint32_t op = pick(11);
    switch (op) {
      case 0: {
        UndoStep* s = nullptr;
        ASSERT_EQ(h.NewStep(&s), 1);
        ASSERT_EQ(s, h.GetCurrentStep());
        break;
      }
      case 1:
        if (current) UndoHistory::NewRecord(current)->data.resize(pick(300));
        break;
      case 2:
        if (last) last->data.resize(last->data.size() + pick(700));
        break;
      case 3: {
        const KxChar u[] = {static_cast<KxChar>('a' + pick(3))};
        UndoStep* s = nullptr;
        h.AppendTyping(pick(4), u, 1, static_cast<int32_t>(u[0]), &s);
        break;
      }
      case 4:
        h.StepBack();
        break;
      case 5:
        h.StepForward();
        break;
      case 6:
        if (current && pick(4) == 0) h.TruncateFrom(current);
        break;
      case 7:
        UndoHistory::ClearStep(current);
        break;
      case 8:
        h.SetByteBudget(500 + pick(4000));
        ++fitted;
        break;
      case 9:
        h.FitBudget();
        ASSERT_LE(h.GetByteCount(), h.GetByteBudget());
        ++fitted;
        break;
      default:
        if (pick(40) == 0) h.Clear();
        break;
    }
    if ((op == 8 || op == 9) && h.GetStepCount() < before) ++droppedByBudget;
    ASSERT_EQ(h.GetKeptByteCount(), h.GetByteCount()) << "after operation " << i;
  }
  // The walk reached what it is meant to test.
  EXPECT_GT(fitted, 1000u);
  EXPECT_GT(droppedByBudget, 100u);
}

TEST(UndoHistory, CanMergeTyping) {
  UndoRecord r;
  r.kind = UndoInsert;
  r.value = 6;
  r.position = 3;
  r.length = 2;
  // The record covers positions 3 and 4, so only typing at 3 + 2 = 5 continues it. The other cases
  // each change one thing: a position inside the record, another class, another kind.
  struct Case {
    int32_t kind, key;
    uint32_t position;
    int expected;
  } cases[] = {{UndoInsert, 6, 5, 1}, {UndoInsert, 6, 4, 0}, {UndoInsert, 2, 5, 0}, {UndoDelete, 6, 5, 0}};
  for (const Case& c : cases) {
    r.kind = c.kind;
    EXPECT_EQ(UndoHistory::CanMergeTyping(&r, c.position, c.key), c.expected) << c.kind << " " << c.position;
  }
  EXPECT_EQ(UndoHistory::CanMergeTyping(nullptr, 5, 6), 0);
}

// A document of text, style runs and object runs for the builders.
struct BuilderDoc {
  // length and table are declared before the lists that are given their addresses. Members are
  // destroyed in reverse order, so both outlive those lists.
  uint32_t length = 0;
  TextBuffer text;
  StyleTable table;
  CKxEditStylePosManage styles;
  ObjectRunList objects;
  explicit BuilderDoc(const std::u16string& s) {
    styles.Enable(&length, &table);
    objects.Enable(&length);
    // The text goes straight into the buffer, which knows nothing of length, so length is set by
    // hand. Until it is, the text and the two lists disagree about the size of the document.
    text.Insert(0, reinterpret_cast<const KxChar*>(s.data()), static_cast<uint32_t>(s.size()));
    length = static_cast<uint32_t>(s.size());
  }
};

// from is the number of bytes in front of the runs: 12 for a style record, which starts with the
// applied style, and 0 for an attribute record. It must not exceed the data size, or the unsigned
// subtraction wraps; the style test asserts the size first for that reason. The runs are copied
// out because a byte vector is no array of SavedStyleRun.
std::vector<SavedStyleRun> SavedRuns(const UndoRecord& r, size_t from) {
  std::vector<SavedStyleRun> out((r.data.size() - from) / sizeof(SavedStyleRun));
  if (!out.empty()) std::memcpy(out.data(), r.data.data() + from, out.size() * sizeof(SavedStyleRun));
  EXPECT_EQ((r.data.size() - from) % sizeof(SavedStyleRun), 0u);
  return out;
}

TEST(UndoBuilders, InsertRecordsEveryUnitAsGiven) {
  const KxChar units[] = {0, 'a', 0x4E2D};
  struct Case {
    uint32_t position, count;
    const KxChar* units;
    int32_t kind;
  } cases[] = {
      {2, 3, units, UndoInsert},  // a leading 0 unit is recorded too
      {5, 1, units + 1, UndoInsert},
      {6, 1, units + 1, 0},  // past the text end
      {2, 0, units, 0},
      {2, 1, nullptr, 0},
  };
  // The text length is 5. Position 5 is accepted, since inserting at the end is valid, and 6 is
  // not. A refused call leaves the fresh record at kind 0.
  for (const Case& c : cases) {
    UndoRecord r;
    FillInsertUndo(&r, 5, c.position, c.units, c.count);
    EXPECT_EQ(r.kind, c.kind) << c.position;
    if (c.kind == 0) continue;
    EXPECT_EQ(r.position, c.position);
    EXPECT_EQ(r.length, c.count);
    ASSERT_EQ(r.data.size(), 2u * c.count);
    for (uint32_t i = 0; i < c.count; ++i)
      EXPECT_EQ(r.data[2 * i] | r.data[2 * i + 1] << 8, static_cast<int>(c.units[i]));
  }
  FillInsertUndo(nullptr, 5, 0, units, 1);  // a null record is ignored
}

TEST(UndoBuilders, DeleteClipsToTheText) {
  BuilderDoc d(u"hello world");
  struct Case {
    uint32_t position, count;
    uint32_t recorded;  // 0: no record
  } cases[] = {{6, 100, 5}, {0, 5, 5}, {11, 3, 0}, {12, 1, 0}, {3, 0, 0}};
  // The text has 11 units. A count of 100 at 6 is cut to 11 - 6 = 5, and position 11 has nothing
  // after it to delete, unlike an insertion, which is allowed at the end.
  for (const Case& c : cases) {
    UndoRecord r;
    FillDeleteUndo(&r, d.text, d.length, c.position, c.count);
    if (c.recorded == 0) {
      EXPECT_EQ(r.kind, 0) << c.position;
      continue;
    }
    EXPECT_EQ(r.kind, UndoDelete);
    EXPECT_EQ(r.length, c.recorded);
    std::u16string got = TypedText(r);
    EXPECT_EQ(got, std::u16string(u"hello world").substr(c.position, c.recorded));
  }
}

TEST(UndoBuilders, StyleAndAttributeRecordsSaveTheRunsOfTheRange) {
  BuilderDoc d(u"0123456789abcdefghij");
  const StyleRecord bold = MakeRecord(StyleBold), red = MakeRecord(StyleTextColor, 0, 0x0000FF);
  d.styles.SetStyleRange(0, 5, &bold, 1);
  d.styles.SetStyleRange(8, 12, &red, 1);
  // No style applied, no runs: exactly twelve zero bytes.
  UndoRecord plain;
  FillStyleUndo(&plain, d.styles, d.length, 5, 3, nullptr);
  EXPECT_EQ(plain.kind, UndoStyle);
  EXPECT_EQ(plain.data, std::vector<uint8_t>(12, 0));
  // With runs and an applied style: the style, then the pieces clipped to the range.
  UndoRecord styled;
  // The range is 3 to 11. Bold covers 0 to 4, so 3 and 4 remain: offset 0, length 2. Red covers 8
  // to 19, so 8 to 11 remain: offset 8 - 3 = 5, length 4. Offsets count from the start of the
  // range, and the unstyled gap from 5 to 7 gets no entry.
  FillStyleUndo(&styled, d.styles, d.length, 3, 9, &red);
  ASSERT_GE(styled.data.size(), 12u);
  EXPECT_EQ(std::memcmp(styled.data.data(), &red, 12), 0);
  std::vector<SavedStyleRun> runs = SavedRuns(styled, 12);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_TRUE(runs[0].record.Equals(bold));
  EXPECT_EQ(runs[0].offset, 0u);
  EXPECT_EQ(runs[0].length, 2u);
  EXPECT_TRUE(runs[1].record.Equals(red));
  EXPECT_EQ(runs[1].offset, 5u);
  EXPECT_EQ(runs[1].length, 4u);
  // Every mask gives its kind; the count is clipped; no count, no record.
  struct Mask {
    uint32_t mask;
    int32_t kind;
  } masks[] = {{AttrFont, 5}, {AttrSize, 6}, {AttrTextColor, 7}, {AttrBackColor, 8},
               {AttrBold, 9}, {AttrItalic, 16}, {AttrUnderline, 17}, {AttrStrikeOut, 0}};
  for (const Mask& m : masks) {
    UndoRecord r;
    // 15 + 50 passes the end of the 20 units, so 5 are recorded. They all lie in the red run,
    // which gives one saved piece for each mask that has a kind.
    FillAttributeUndo(&r, d.styles, d.length, 15, 50, m.mask, 300);
    EXPECT_EQ(r.kind, m.kind) << m.mask;
    if (!m.kind) continue;
    // The value is stored as given, 300 for every kind, even where it is more than a byte can
    // hold.
    EXPECT_EQ(r.value, 300);
    EXPECT_EQ(r.length, 5u);
    std::vector<SavedStyleRun> a = SavedRuns(r, 0);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].offset, 0u);
    EXPECT_EQ(a[0].length, 5u);
    EXPECT_EQ(AttributeMaskOfKind(m.kind), m.mask);
  }
  UndoRecord none;
  FillAttributeUndo(&none, d.styles, d.length, 3, 0, AttrBold, 1);
  EXPECT_EQ(none.kind, 0);
  FillStyleUndo(&none, d.styles, d.length, 21, 1, nullptr);
  EXPECT_EQ(none.kind, 0);
}

TEST(UndoBuilders, RemovedObjectsAreRecordedOnlyWhenThere) {
  BuilderDoc d(u"a b c d");
  d.objects.SetObjectRange(1, 1, ObjectImage, 4, 1);
  d.objects.SetObjectRange(5, 1, ObjectImage, 9, 1);
  UndoStep s;
  // The range 2 to 4 lies between the objects at 1 and 5. No record is added, so the step stays
  // empty and does not carry one that holds nothing.
  EXPECT_EQ(AppendObjectsRemovedUndo(&s, d.objects, d.length, 2, 3), 0);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(AppendObjectsRemovedUndo(&s, d.objects, d.length, 0, 100), 1);
  ASSERT_EQ(s.size(), 1u);
  const UndoRecord& r = *s[0];
  EXPECT_EQ(r.kind, UndoObjectsRemoved);
  // For this kind value is the number of saved objects, while length is the clipped range, 7 units
  // of the 100 asked for.
  EXPECT_EQ(r.value, 2);
  EXPECT_EQ(r.length, 7u);
  ASSERT_EQ(r.data.size(), 2 * sizeof(SavedObjectRun));
  SavedObjectRun o[2];
  std::memcpy(o, r.data.data(), sizeof(o));
  EXPECT_EQ(o[0].offset, 1u);
  EXPECT_EQ(o[0].value, 4);
  EXPECT_EQ(o[1].offset, 5u);
  EXPECT_EQ(o[1].kind, ObjectImage);
  EXPECT_EQ(o[1].value, 9);
}

}  // namespace
