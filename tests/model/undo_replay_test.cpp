// Recorded edits and their replay against a shadow model of the document: random edits,
// typing that merges, undo and redo at random depths; after every step the text, the
// style of every position and the objects equal the model's state for the cursor's step.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "CharClassTable.h"
#include "DocumentEdit.h"
#include "ObjectRuns.h"
#include "StyleRuns.h"
#include "StyleTable.h"
#include "TextBuffer.h"
#include "UndoHistory.h"
#include "style_test_support.h"
#include "support/AllocationLimit.h"

namespace {

// One position of the document, with its style resolved to the full record. Comparing these and
// not the runs means that two ways of splitting the same styles into runs count as equal.
struct Cell {
  KxChar unit;
  StyleRecord style;  // twelve zero bytes: the base style
  int32_t objectKind;
  int32_t objectValue;
  bool operator==(const Cell& o) const {
    return unit == o.unit && style.Equals(o.style) && objectKind == o.objectKind && objectValue == o.objectValue;
  }
};
typedef std::vector<Cell> State;

// length is shared by address with both run lists and with view, so an edit through view is seen
// by all of them. view holds addresses of this object's own members: a copied Doc would have a
// view that still edits the first one.
struct Doc {
  uint32_t length = 0;
  TextBuffer text;
  StyleTable table;
  CKxEditStylePosManage styles;
  ObjectRunList objects;
  UndoHistory undo;
  UndoDocument view{&text, &styles, &objects, &length};
  Doc() {
    styles.Enable(&length, &table);
    objects.Enable(&length);
  }
  State Read() {
    State s(length);
    std::vector<KxChar> units(length);
    EXPECT_EQ(text.GetText(0, units.data(), length), length);
    for (uint32_t i = 0; i < length; ++i) {
      Cell& c = s[i];
      c.unit = units[i];
      // Zeroed before the lookup, so that a position for which GetStyleAt writes nothing compares
      // as the base style.
      c.style.Zero();
      styles.GetStyleAt(i, &c.style, nullptr, nullptr);
      objects.GetKindAndValueAt(i, &c.objectKind, &c.objectValue, nullptr, nullptr);
    }
    return s;
  }
};

// Text for failure messages only: units outside printable ASCII become '?', style flags stand in
// braces and object values in brackets. Fonts, sizes and colour values are not shown, so two
// states can print alike and still differ.
std::string Show(const State& s) {
  std::string out;
  for (const Cell& c : s) {
    out += c.unit < 128 && c.unit >= 32 ? static_cast<char>(c.unit) : '?';
    if (c.style.flags) out += "{" + std::to_string(c.style.flags) + "}";
    if (c.objectKind) out += "[" + std::to_string(c.objectValue) + "]";
  }
  return out;
}

// Units that make the document interesting: CJK, a surrogate pair, CR LF, Latin, blanks.
std::vector<KxChar> RandomUnits(std::mt19937& rng) {
  // Up to three pieces are joined, which gives 1 to 21 units. A surrogate pair or CR LF goes in
  // whole, but later edits at random positions may split it.
  static const std::vector<std::vector<KxChar>> pieces = {
      {'a', 'b'}, {'x'}, {' '}, {0x4E2D, 0x6587}, {0xD83D, 0xDE00}, {'\r', '\n'}, {'h', 't', 't', 'p', ':', '/', '/'},
      {0x00E9}, {'.'}, {0x3002}};
  std::vector<KxChar> out;
  const int n = 1 + static_cast<int>(rng() % 3);
  for (int i = 0; i < n; ++i) {
    const std::vector<KxChar>& p = pieces[rng() % pieces.size()];
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

// RunSequence picks from these with rng() % 7, so that number has to follow the size of the array.
const uint32_t kMasks[] = {AttrFont, AttrSize, AttrTextColor, AttrBackColor, AttrBold, AttrItalic, AttrUnderline};

// Sizes run from 5 to 44 and fonts from 0 to 2. The on/off attributes get 0 as often as 1, so that
// they are cleared as well as set.
uint32_t RandomValue(std::mt19937& rng, uint32_t mask) {
  switch (mask) {
    case AttrTextColor:
    case AttrBackColor: return rng() % 2 ? 0x0000FF : 0x00FF00;
    case AttrFont: return rng() % 3;
    case AttrSize: return 5 + rng() % 40;
    default: return rng() % 2;
  }
}

// The model's insertion: new units never carry an object. After a link-styled unit they
// take no style (a link never spreads to new text, also inside the link); otherwise their
// style is the one that the style runs give them (the run before them grows, and so does a
// run left empty at the insertion point by a deletion; the runs' own tests cover those
// rules), read back after the edit. Every other position must keep what it had.
void ModelInsert(Doc& d, State& m, uint32_t p, const KxChar* units, uint32_t n) {
  const bool afterLink = p > 0 && (m[p - 1].style.flags & StyleLink);
  std::vector<Cell> cells;
  for (uint32_t i = 0; i < n; ++i) {
    Cell c{units[i], StyleRecord(), 0, 0};
    c.style.Zero();
    if (!afterLink) d.styles.GetStyleAt(p + i, &c.style, nullptr, nullptr);
    cells.push_back(c);
  }
  m.insert(m.begin() + p, cells.begin(), cells.end());
}

// Keeps one state per stored step plus the one before the oldest: m_states[k] is the document
// after k of the stored steps, and m_cursor is the history's cursor as an index. Every edit goes
// through Open, the edit itself and Commit, which keeps the states and the history in step.
class Shadow {
 public:
  Shadow(Doc& d, uint32_t capacity) : m_doc(d), m_capacity(capacity) {
    d.undo.SetCapacity(capacity);
    // The first state is an empty document, so d must still be empty when the Shadow is made.
    m_states.push_back(State());
  }

  // Opens a step for an edit as the commands do; records in the model what the edit
  // made once it is done (Commit).
  UndoStep* Open() {
    // Stays null at capacity 0. The callers pass that null on, and the edits are then made without
    // being recorded.
    UndoStep* s = nullptr;
    m_doc.undo.NewStep(&s);
    return s;
  }
  void Commit(UndoStep* step, const State& after, bool merged) {
    // Without steps there is one state, always the latest, at cursor 0. Undo and Redo then find
    // nothing to do and Expected still gives the current document.
    if (m_capacity == 0) {
      m_states.assign(1, after);
      m_cursor = 0;
      return;
    }
    // A merged key changes the state after the current step and adds none. The states after it go
    // too, because typing drops the undone steps even when it merges.
    if (merged) {
      m_states.resize(m_cursor + 1);
      m_states[m_cursor] = after;
      return;
    }
    ASSERT_NE(step, nullptr);
    m_states.resize(m_cursor + 1);
    m_states.push_back(after);
    ++m_cursor;
    // With capacity 3 there are at most 4 states. A fourth step at the top makes 5, so the oldest
    // is erased and the cursor goes from 4 to 3, still on the state just added.
    if (m_states.size() > m_capacity + 1) {
      m_states.erase(m_states.begin());
      --m_cursor;
    }
  }
  void Undo() {
    if (m_doc.undo.IsAtStart()) {
      EXPECT_EQ(m_cursor, 0u);
      return;
    }
    UndoStep* s = m_doc.undo.GetCurrentStep();
    ASSERT_NE(s, nullptr);
    // The step is reverted before the cursor moves, since GetCurrentStep finds it through the
    // cursor. Redo works the other way round: it steps forward first, because the step to replay
    // is the one after the cursor.
    RevertUndoStep(m_doc.view, *s);
    m_doc.undo.StepBack();
    ASSERT_GT(m_cursor, 0u);
    --m_cursor;
  }
  void Redo() {
    if (!m_doc.undo.CanRedo()) {
      EXPECT_EQ(m_cursor + 1, m_states.size());
      return;
    }
    m_doc.undo.StepForward();
    ReplayUndoStep(m_doc.view, *m_doc.undo.GetCurrentStep());
    ++m_cursor;
  }
  // The reference points into m_states and lasts only until the next Commit, so RunSequence copies
  // it into its model.
  const State& Expected() const { return m_states[m_cursor]; }
  const State& First() const { return m_states.front(); }
  const State& Last() const { return m_states.back(); }
  size_t Depth() const { return m_cursor; }

 private:
  Doc& m_doc;
  uint32_t m_capacity;
  std::vector<State> m_states;
  size_t m_cursor = 0;
};

void Check(Doc& d, const State& expected, const std::string& log) {
  // Checked first because Read sizes its buffers by d.length. If the text and the length disagree,
  // the comparison below would mean little.
  ASSERT_EQ(d.text.GetLength(), d.length) << log;
  State got = d.Read();
  ASSERT_TRUE(got == expected) << log << "\n got " << Show(got) << "\nwant " << Show(expected);
  // Equal cells do not prove sound bookkeeping, so the run list and the style table's counts are
  // checked on their own.
  ExpectRunsWellFormed(d.styles.GetRuns(), d.length);
  ExpectTableMatchesRuns(d.table, {&d.styles});
}

void RunSequence(uint32_t seed, uint32_t capacity, int steps) {
  std::mt19937 rng(seed);
  CharClassTable classes;
  Doc d;
  Shadow sh(d, capacity);
  State model;
  uint32_t caret = 0;  // where typing goes on
  std::string log;
  for (int step = 0; step < steps; ++step) {
    const uint32_t len = d.length;
    const int op = static_cast<int>(rng() % 100);
    const uint32_t p = len ? static_cast<uint32_t>(rng() % (len + 1)) : 0;
    const uint32_t n = len ? 1 + static_cast<uint32_t>(rng() % std::min<uint32_t>(len, 12)) : 0;
    if (op < 18) {
      std::vector<KxChar> u = RandomUnits(rng);
      log += "ins" + std::to_string(p) + ":" + std::to_string(u.size()) + " ";
      UndoStep* s = sh.Open();
      InsertRecorded(d.view, s, p, u.data(), static_cast<uint32_t>(u.size()));
      ModelInsert(d, model, p, u.data(), static_cast<uint32_t>(u.size()));
      sh.Commit(s, model, false);
      caret = p + static_cast<uint32_t>(u.size());
    } else if (op < 32 && len) {
      const uint32_t q = std::min(p, len - 1);
      const uint32_t k = std::min(n, len - q);
      log += "del" + std::to_string(q) + "+" + std::to_string(k) + " ";
      UndoStep* s = sh.Open();
      EXPECT_EQ(DeleteRecorded(d.view, s, q, n), k);
      model.erase(model.begin() + q, model.begin() + q + k);
      sh.Commit(s, model, false);
      caret = q;
    } else if (op < 46 && len) {
      const uint32_t q = std::min(p, len - 1);
      const uint32_t mask = kMasks[rng() % 7];
      const uint32_t v = RandomValue(rng, mask);
      const uint32_t k = std::min(n, len - q);
      log += "attr" + std::to_string(mask) + "=" + std::to_string(v) + "@" + std::to_string(q) + "+" + std::to_string(k) + " ";
      const uint32_t applied = mask == AttrSize ? (v & 0xFF) : v;
      UndoStep* s = sh.Open();
      EXPECT_EQ(ChangeAttributeRecorded(d.view, s, q, n, mask, v, applied), k);
      for (uint32_t i = q; i < q + k; ++i) CKxEditStylePosManage::SetStyleAttribute(model[i].style, mask, applied);
      sh.Commit(s, model, false);
    } else if (op < 54) {
      const int32_t id = static_cast<int32_t>(rng() % 5);
      // Over a selection sometimes: one step for the deletion and the image.
      const uint32_t k = (len && rng() % 2) ? std::min(n, len - std::min(p, len - 1)) : 0;
      const uint32_t q = k ? std::min(p, len - 1) : p;
      log += "img" + std::to_string(q) + "-" + std::to_string(k) + " ";
      UndoStep* s = sh.Open();
      if (k) {
        DeleteRecorded(d.view, s, q, k);
        model.erase(model.begin() + q, model.begin() + q + k);
      }
      InsertImageRecorded(d.view, s, q, id);
      const KxChar sp = ' ';
      ModelInsert(d, model, q, &sp, 1);
      model[q].objectKind = ObjectImage;
      model[q].objectValue = id;
      sh.Commit(s, model, false);
      caret = q + 1;
    } else if (op < 58) {
      // A styled insertion as paste and RTF import make it: the text, its range cleared,
      // then a styled piece of it, all in one step. The piece is a link-styled one at
      // times, as a block pasted from another program can carry.
      std::vector<KxChar> u = RandomUnits(rng);
      const uint32_t un = static_cast<uint32_t>(u.size());
      const uint32_t a = static_cast<uint32_t>(rng() % un), b = a + 1 + static_cast<uint32_t>(rng() % (un - a));
      const StyleRecord piece = rng() % 2 ? MakeRecord(StyleItalic | StyleTextColor, 0, 0x00FF00)
                                          : MakeRecord(StyleBold | StyleLink, 0, 0x0000FF);
      log += "paste" + std::to_string(p) + ":" + std::to_string(un) + " ";
      UndoStep* s = sh.Open();
      InsertRecorded(d.view, s, p, u.data(), un);
      ClearStylesRecorded(d.view, s, p, un, 0);
      if (s) FillStyleUndo(UndoHistory::NewRecord(s), d.styles, d.length, p + a, b - a, &piece);
      d.styles.SetStyleRange(p + a, b - a, &piece, 0);
      d.styles.Normalize();
      ModelInsert(d, model, p, u.data(), un);
      for (uint32_t i = 0; i < un; ++i) model[p + i].style.Zero();
      for (uint32_t i = a; i < b; ++i) model[p + i].style = piece;
      sh.Commit(s, model, false);
      caret = p + un;
    } else if (op < 78) {
      // Typing at the caret (often where the last typing ended), sometimes over a range.
      static const KxChar typed[][2] = {{'a', 0}, {'b', 0}, {' ', 0}, {0x4E2D, 0}, {0xD83D, 0xDE00}, {'.', 0}};
      const KxChar* u = typed[rng() % 6];
      const uint32_t units = u[1] ? 2 : 1;
      const uint32_t at = std::min(rng() % 4 ? caret : p, d.length);
      const bool over = d.length > at && rng() % 6 == 0;
      const int32_t key = classes.GetCharClass(u[0]);
      log += "type" + std::to_string(at) + (over ? "over " : " ");
      UndoStep* before = d.undo.IsAtStart() ? nullptr : d.undo.GetCurrentStep();
      UndoStep* s = nullptr;
      bool merged = false;
      if (over) {
        const uint32_t k = std::min<uint32_t>(n, d.length - at);
        s = sh.Open();
        DeleteRecorded(d.view, s, at, k);
        model.erase(model.begin() + at, model.begin() + at + k);
        if (s) {
          UndoRecord* r = UndoHistory::NewRecord(s);
          r->kind = UndoInsert;
          r->value = key;
          r->position = at;
          r->length = units;
          for (uint32_t i = 0; i < units; ++i) {
            r->data.push_back(static_cast<uint8_t>(u[i] & 0xFF));
            r->data.push_back(static_cast<uint8_t>(u[i] >> 8));
          }
        }
      } else {
        const uint32_t count = d.undo.GetStepCount();
        d.undo.AppendTyping(at, u, units, key, &s);
        merged = s && s == before && d.undo.GetStepCount() <= count;
      }
      InsertDocumentUnits(d.view, at, u, units);
      ModelInsert(d, model, at, u, units);
      sh.Commit(s, model, merged);
      caret = at + units;
    } else if (op < 90) {
      const int depth = 1 + static_cast<int>(rng() % 4);
      log += "undo" + std::to_string(depth) + " ";
      for (int i = 0; i < depth; ++i) sh.Undo();
      model = sh.Expected();
    } else {
      const int depth = 1 + static_cast<int>(rng() % 4);
      log += "redo" + std::to_string(depth) + " ";
      for (int i = 0; i < depth; ++i) sh.Redo();
      model = sh.Expected();
    }
    ASSERT_NO_FATAL_FAILURE(Check(d, model, log));
    ASSERT_LE(d.undo.GetStepCount(), capacity);
    if (capacity == 0) {
      ASSERT_EQ(d.undo.GetStepCount(), 0u);
    }
  }
  // Undo to the bottom gives the first document back, redo to the top the last one.
  while (!d.undo.IsAtStart()) {
    sh.Undo();
    ASSERT_NO_FATAL_FAILURE(Check(d, sh.Expected(), log + " [down to " + std::to_string(sh.Depth()) + "]"));
  }
  ASSERT_NO_FATAL_FAILURE(Check(d, sh.First(), log + " [bottom]"));
  while (d.undo.CanRedo()) {
    sh.Redo();
    ASSERT_NO_FATAL_FAILURE(Check(d, sh.Expected(), log + " [up to " + std::to_string(sh.Depth()) + "]"));
  }
  ASSERT_NO_FATAL_FAILURE(Check(d, sh.Last(), log + " [top]"));
}

TEST(UndoReplay, RandomEditsUndoAndRedoMatchTheModel) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ASSERT_NO_FATAL_FAILURE(RunSequence(seed, 64, 300));
  }
}

TEST(UndoReplay, SmallCapacityDropsOldStepsAndStillReplaysExactly) {
  for (uint32_t seed = 100; seed < 110; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // With 3 steps kept and undo depths of up to 4, the walks often run into the start, where the
    // model must be at its oldest state too.
    ASSERT_NO_FATAL_FAILURE(RunSequence(seed, 3, 200));
  }
}

TEST(UndoReplay, CapacityZeroEditsWithoutRecords) {
  ASSERT_NO_FATAL_FAILURE(RunSequence(7, 0, 200));
}

// Undo of an attribute change restores the range's pieces in one batch: the runs come
// back as they were, with the same counts in the table.
TEST(UndoReplay, AttributeUndoRestoresManyRunsExactly) {
  Doc d;
  d.undo.SetCapacity(4);
  std::vector<KxChar> text(4000, 'x');
  // A null step makes the edit without recording it, so the text is setup and not part of what is
  // undone.
  InsertRecorded(d.view, nullptr, 0, text.data(), 4000);
  const StyleRecord a = MakeRecord(StyleBold), b = MakeRecord(StyleTextColor, 0, 0x00FF00);
  // Makes 1000 runs of two units with gaps of two between them, alternating the two styles so that
  // neighbours differ.
  for (uint32_t i = 0; i < 4000; i += 4) d.styles.SetStyleRange(i, 2, (i / 4) % 2 ? &a : &b, 1);
  const std::vector<StyleRun> before = d.styles.GetRuns();
  UndoStep* s = nullptr;
  d.undo.NewStep(&s);
  // The range 1 to 2000 begins in the middle of the run at 0 and ends in the middle of the run at
  // 2000, so both are split, and the gaps between the runs become italic runs.
  ChangeAttributeRecorded(d.view, s, 1, 2000, AttrItalic, 1, 1);
  // Shows that the change really altered the list; otherwise the comparison after the undo would
  // prove nothing.
  EXPECT_NE(d.styles.GetRuns().size(), before.size());
  RevertUndoStep(d.view, *s);
  const std::vector<StyleRun> after = d.styles.GetRuns();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].start, before[i].start);
    EXPECT_EQ(after[i].length, before[i].length);
    // The index is compared, not only the style, so undo has to lead each run back to the same
    // table entry.
    EXPECT_EQ(after[i].styleIndex, before[i].styleIndex);
  }
  ExpectTableMatchesRuns(d.table, {&d.styles});
}

// What the replays report for the control's re-layout and selection.
TEST(UndoReplay, SpansOfTheReplays) {
  Doc d;
  const std::u16string s0 = u"abcdef";
  InsertRecorded(d.view, nullptr, 0, reinterpret_cast<const KxChar*>(s0.data()), 6);
  // The steps here belong to no history: reverting and replaying need only the document view and
  // the step.
  UndoStep del;
  DeleteRecorded(d.view, &del, 1, 3);
  ReplaySpan u = RevertUndoStep(d.view, del);
  EXPECT_EQ(u.low, 1u);
  // change is the difference in text length: the three units "bcd" come back, and replaying the
  // deletion gives -3.
  EXPECT_EQ(u.change, 3);
  EXPECT_EQ(u.selStart, 1u);
  EXPECT_EQ(u.selLength, 3u) << "the text brought back is selected";
  ReplaySpan r = ReplayUndoStep(d.view, del);
  EXPECT_EQ(r.change, -3);
  EXPECT_EQ(r.selLength, 0u);
  EXPECT_EQ(r.deletion, 1);
  UndoStep ins;
  const KxChar xy[] = {'x', 'y'};
  // The replayed deletion left "aef", so this makes "aexyf". Each step is reverted on the text
  // that it left behind, which the saved positions rely on.
  InsertRecorded(d.view, &ins, 2, xy, 2);
  u = RevertUndoStep(d.view, ins);
  EXPECT_EQ(u.change, -2);
  EXPECT_EQ(u.selStart, 2u);
  EXPECT_EQ(u.selLength, 0u);
  r = ReplayUndoStep(d.view, ins);
  EXPECT_EQ(r.selStart, 2u);
  EXPECT_EQ(r.selLength, 2u) << "the inserted text is selected";
  // Empty steps and unknown kinds do nothing.
  UndoStep empty;
  EXPECT_EQ(RevertUndoStep(d.view, empty).touched, 0);
  // The step now holds one record, so this covers a kind the replay does not know and not an empty
  // step again.
  UndoHistory::NewRecord(&empty)->kind = 77;
  EXPECT_EQ(ReplayUndoStep(d.view, empty).touched, 0);
}

// A whole text replaced again and again (what a paste over Select all records: the text
// deleted, the new one inserted) under a byte budget that holds a few of those steps:
// the oldest steps go, the history never holds more than the budget once an edit is done,
// and undoing what is left restores each text before it exactly.
TEST(UndoReplay, ByteBudgetDropsTheOldestStepsAndUndoStillRestoresExactly) {
  const uint32_t kUnits = 8000;
  auto textOf = [&](int k) { return std::vector<KxChar>(kUnits, static_cast<KxChar>('A' + k % 26)); };
  Doc d;
  d.undo.SetCapacity(128);
  const size_t stepBytes = 4 * kUnits;  // the deleted and the inserted units
  const size_t budget = 5 * stepBytes + 4096;
  d.undo.SetByteBudget(budget);
  EXPECT_EQ(d.undo.GetByteBudget(), budget);
  std::vector<KxChar> first = textOf(0);
  InsertRecorded(d.view, nullptr, 0, first.data(), kUnits);
  for (int k = 1; k <= 48; ++k) {
    UndoStep* s = nullptr;
    ASSERT_EQ(d.undo.NewStep(&s), 1);
    DeleteRecorded(d.view, s, 0, d.length);
    const std::vector<KxChar> next = textOf(k);
    InsertRecorded(d.view, s, 0, next.data(), kUnits);
    d.undo.FitBudget();
    ASSERT_LE(d.undo.GetByteCount(), budget) << "after step " << k;
    ASSERT_GE(d.undo.GetByteCount(), stepBytes) << "the last step stays";
  }
  const uint32_t kept = d.undo.GetStepCount();
  EXPECT_GE(kept, 4u);
  EXPECT_LE(kept, 5u);
  for (uint32_t undone = 0; undone < kept; ++undone) {
    UndoStep* s = d.undo.GetCurrentStep();
    ASSERT_NE(s, nullptr);
    RevertUndoStep(d.view, *s);
    d.undo.StepBack();
    const std::vector<KxChar> want = textOf(48 - 1 - static_cast<int>(undone));
    std::vector<KxChar> got(d.length);
    d.text.GetText(0, got.data(), d.length);
    ASSERT_TRUE(got == want) << "after undoing " << undone + 1 << " steps";
    ExpectRunsWellFormed(d.styles.GetRuns(), d.length);
  }
  EXPECT_EQ(d.undo.IsAtStart(), 1) << "the dropped steps cannot be undone";
}

// A step larger than the whole budget leaves the history empty but consistent: the edit
// is made and cannot be undone. A smaller budget set after some undos drops the redo tail
// from its far end first, then the oldest steps.
TEST(UndoReplay, ByteBudgetSmallerThanAStepOrTheHistory) {
  Doc d;
  d.undo.SetCapacity(128);
  const KxChar a[] = {'a', 'b', 'c'};
  InsertRecorded(d.view, nullptr, 0, a, 3);
  d.undo.SetByteBudget(1000);
  UndoStep* s = nullptr;
  ASSERT_EQ(d.undo.NewStep(&s), 1);
  std::vector<KxChar> big(2000, 'z');
  InsertRecorded(d.view, s, 1, big.data(), 2000);
  d.undo.FitBudget();
  EXPECT_EQ(d.length, 2003u) << "the edit is made";
  EXPECT_EQ(d.undo.GetStepCount(), 0u);
  EXPECT_EQ(d.undo.IsAtStart(), 1);
  EXPECT_EQ(d.undo.CanRedo(), 0);
  EXPECT_EQ(d.undo.GetCurrentStep(), nullptr);
  EXPECT_EQ(d.undo.GetByteCount(), 0u);

  // Five steps of 100 units each; two undone; then room for three steps, then two.
  d.undo.SetByteBudget(kDefaultUndoByteBudget);
  std::vector<uint32_t> lengths = {d.length};
  for (int k = 0; k < 5; ++k) {
    UndoStep* t = nullptr;
    ASSERT_EQ(d.undo.NewStep(&t), 1);
    std::vector<KxChar> units(100, static_cast<KxChar>('0' + k));
    InsertRecorded(d.view, t, 0, units.data(), 100);
    lengths.push_back(d.length);
  }
  const size_t one = UndoHistory::StepBytes(*d.undo.GetCurrentStep());
  for (int k = 0; k < 2; ++k) {
    RevertUndoStep(d.view, *d.undo.GetCurrentStep());
    d.undo.StepBack();
  }
  d.undo.SetByteBudget(3 * one);
  EXPECT_EQ(d.undo.GetStepCount(), 3u);
  EXPECT_EQ(d.undo.CanRedo(), 0) << "the redo tail went first";
  d.undo.SetByteBudget(2 * one);
  EXPECT_EQ(d.undo.GetStepCount(), 2u);
  for (int k = 0; k < 2; ++k) {
    RevertUndoStep(d.view, *d.undo.GetCurrentStep());
    d.undo.StepBack();
    EXPECT_EQ(d.length, lengths[2 - k]);
  }
  EXPECT_EQ(d.undo.IsAtStart(), 1);
}

// A new edit after an Undo reuses the undone step. Its records are gone then, and so is
// the room they took, so the budget never counts that room against the step being
// opened: NewStep hands back a step of the history, its cursor's, and the step before
// it stays. Here the undone step has many records and the budget is smaller than its
// list of them.
TEST(UndoReplay, ByteBudgetKeepsTheStepThatNewStepOpensOverAnUndoneOne) {
  Doc d;
  d.undo.SetCapacity(8);
  const std::vector<KxChar> text(40, 'a');
  InsertRecorded(d.view, nullptr, 0, text.data(), 40);
  UndoStep* first = nullptr;
  ASSERT_EQ(d.undo.NewStep(&first), 1);
  DeleteRecorded(d.view, first, 0, 1);
  const size_t firstBytes = UndoHistory::StepBytes(*first);
  d.undo.SetByteBudget(firstBytes + 16);
  UndoStep* many = nullptr;
  ASSERT_EQ(d.undo.NewStep(&many), 1);
  for (int k = 0; k < 32; ++k) DeleteRecorded(d.view, many, 0, 1);
  ASSERT_GT(UndoHistory::StepBytes(*many), d.undo.GetByteBudget());
  RevertUndoStep(d.view, *many);
  d.undo.StepBack();
  ASSERT_EQ(d.length, 39u);

  UndoStep* fresh = nullptr;
  ASSERT_EQ(d.undo.NewStep(&fresh), 1);
  ASSERT_NE(fresh, nullptr);
  ASSERT_EQ(d.undo.GetCurrentStep(), fresh) << "the step handed back is not in the history";
  EXPECT_EQ(d.undo.IsAtStart(), 0);
  EXPECT_EQ(d.undo.GetStepCount(), 2u);
  EXPECT_EQ(d.undo.CanRedo(), 0);
  EXPECT_TRUE(fresh->empty());
  EXPECT_EQ(d.undo.GetByteCount(), firstBytes);
  DeleteRecorded(d.view, fresh, 0, 1);
  d.undo.FitBudget();
  // The two steps hold more than the budget now: the older goes, the new one undoes.
  EXPECT_EQ(d.undo.GetStepCount(), 1u);
  RevertUndoStep(d.view, *d.undo.GetCurrentStep());
  d.undo.StepBack();
  EXPECT_EQ(d.length, 39u);
  EXPECT_EQ(d.undo.IsAtStart(), 1);
}


// A unit typed inside a link-styled run when the process has no memory left for the run's
// second part: the text has the unit and the runs follow it (nothing is thrown from the
// middle of the edit), and taking the unit out again gives every unit its style back.
TEST(UndoReplay, TypingInsideALinkWithoutMemoryKeepsTheRunsWithTheText) {
  Doc d;
  const std::vector<KxChar> room(64, 'a');
  InsertDocumentUnits(d.view, 0, room.data(), 64);
  RemoveDocumentRange(d.view, 4, 60);  // the text keeps room for a unit more
  const StyleRecord link = MakeRecord(StyleBold | StyleLink, 0, 0x0000FF);
  d.styles.SetStyleRange(0, 4, &link, 1);
  const State before = d.Read();
  const KxChar x = 'x';
  bool threw = false;
  {
    kxtest::ScopedAllocationLimit limit(0);
    try {
      InsertDocumentUnits(d.view, 2, &x, 1);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
  }
  EXPECT_FALSE(threw);
  ASSERT_EQ(d.length, 5u);
  ASSERT_EQ(d.text.GetLength(), 5u);
  ExpectRunsWellFormed(d.styles.GetRuns(), d.length);
  ExpectTableMatchesRuns(d.table, {&d.styles});
  for (uint32_t i : {0u, 1u, 3u, 4u}) {
    StyleRecord at;
    at.Zero();
    d.styles.GetStyleAt(i, &at, nullptr, nullptr);
    EXPECT_TRUE(at.Equals(link)) << i;
  }
  RemoveDocumentRange(d.view, 2, 1);
  EXPECT_TRUE(d.Read() == before) << Show(d.Read());
  EXPECT_EQ(Spans(d.styles.GetRuns()), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 4}}));
  ExpectTableMatchesRuns(d.table, {&d.styles});
}

}  // namespace
