// SPDX-License-Identifier: MIT
// Lists, selections, edits and undo of the in-memory engine.
#include <gtest/gtest.h>

#include <functional>

#include "fixtures.h"
#include "host_api_script.h"
#include "host_api_tracker.h"

namespace orv::test {
namespace {

using namespace orv::gp;

// These tests drive the in-memory engine through the routines a module calls, then compare what it
// holds with plain project values. Each Engine test starts from one loaded composition with two
// layers, edits it through handles and command blocks, and reads it back with SaveProject or
// through list handles. Edits belong between BEE_StartGroup and BEE_EndGroup, and Undo takes back
// a whole group. The engine's state is shared by the whole process, so SetUp and TearDown both
// reset it, and the tests without the fixture call ResetHost themselves where they use that state.
class Engine : public testing::Test {
 protected:
  void SetUp() override {
    ResetHost();
    // Stream 4 of the first layer gets keys at 0, 300 and 600 on a grid of 600 units a second, so
    // at 0, 0.5 and 1 s. Keys 0 and 2 start out selected. Many expected indices and times below
    // follow from these numbers.
    ProjectValue p = ScaleProject({1, 30}, 600, {Key(0, 1, 1), Key(300, 2, 2), Key(600, 3, 3)}, {0, 2});
    p.comps[0].layers.push_back(ScaleLayer(600, {Key(0, 1, 1), Key(60, 1, 1)}));
    LoadProject(p);
    // The snapshot is what the engine saves, not the value given to LoadProject, so later
    // comparisons set like against like.
    before_ = SaveProject();
  }
  void TearDown() override {
    KeepUndoStates(true);  // a setting of the host's, which ResetHost keeps
    ResetHost();
  }

  BEE_LayerH layer(int32_t i = 0) { return LayerHandle(0, i); }
  // A failed lookup is recorded but does not stop the test, and callers dereference the result at
  // once, so pass only indices that exist. The handle stays the host's and must not be disposed
  // of.
  TDB_StreamH Stream(int16_t index, int32_t l = 0) {
    const StreamRef ref{layer(l), index};
    TDB_StreamH s = nullptr;
    EXPECT_EQ(BEE_StreamLookup(&ref, &s), 0);
    return s;
  }
  // Walks the three levels of a selection: the entry for a layer, its list indexed by stream, and
  // that stream's list of key indices. The stream must have selected keys, since an unselected one
  // has a null list here, which this would dereference.
  std::vector<int16_t> Keys(LIST_H selection, int32_t entry, int16_t stream) {
    SelectionEntry e{};
    EXPECT_EQ(LIST_GetItem(selection, entry, &e), 0);
    LIST_H keys = nullptr;
    EXPECT_EQ(LIST_GetItem(e.streamLists, stream, &keys), 0);
    std::vector<int16_t> out(size_t((*keys)->count));
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(LIST_GetItem(keys, int32_t(i), &out[i]), 0);
    return out;
  }

  ProjectValue before_;
};

TEST_F(Engine, RecordsShowTheProject) {
  BEE_ItemH comp = CompHandle(0);
  EXPECT_EQ((*comp)->itemKind, kItemComposition);
  EXPECT_EQ((*comp)->frameDuration, (TDB_TimeRecord{1, 30}));
  // The rate is fixed point with 16 fraction bits, so 30 frames a second reads as 30 * 65536 =
  // 1966080. The unary plus hands EXPECT_EQ a copy of the value, where it would otherwise bind a
  // reference to the record's field.
  EXPECT_EQ(+(*comp)->frameRate, 30 << 16);
  EXPECT_EQ((*(*comp)->layerList)->count, 2);
  EXPECT_EQ(+(*layer())->compItem, comp);
  EXPECT_EQ(+(*layer())->positionStream, Stream(3));
  const StreamHeader& scale = **Stream(4);
  EXPECT_EQ(scale.dimensionCount, 2);
  EXPECT_EQ(scale.keyTimeScale, 600u);
  EXPECT_EQ(scale.streamFlags, 0u);
  EXPECT_EQ((**Stream(5)).streamFlags, StreamConstant);
  EXPECT_EQ(Keys((*comp)->keySelection, 0, 4), (std::vector<int16_t>{0, 2}));
  // Streams 0 to 9 are always there (constant when the project omits them); no others are.
  const StreamRef omitted{layer(), 9}, missing{layer(), 10};
  TDB_StreamH s = nullptr;
  ASSERT_EQ(BEE_StreamLookup(&omitted, &s), 0);
  EXPECT_EQ((*s)->streamFlags, StreamConstant);
  EXPECT_EQ(+(*layer())->optionalStream, s);
  EXPECT_EQ(BEE_StreamLookup(&missing, &s), kHostErrParam);
  // Omitted streams are not saved while unchanged: the project reads back as it was given.
  EXPECT_EQ(SaveProject().comps[0].layers[0].streams.size(), 4u);
}

TEST_F(Engine, ListItemsByIndexAndInsertion) {
  LIST_H layers = (*CompHandle(0))->layerList;
  BEE_LayerH last = nullptr;
  // Index -1 means the last item, here item 1. It is the one negative index accepted: -2 fails, as
  // does 2, which equals the count.
  ASSERT_EQ(LIST_GetItem(layers, -1, &last), 0);
  EXPECT_EQ(last, layer(1));
  EXPECT_EQ(LIST_GetItem(layers, 2, &last), kHostErrParam);
  EXPECT_EQ(LIST_GetItem(layers, -2, &last), kHostErrParam);

  LIST_H sel = nullptr;
  ASSERT_EQ(BEE_NewSelection(&sel), 0);
  void* items = nullptr;
  // Taking the address locks the list, even an empty one. One lock needs exactly one unlock, so
  // the second LIST_Unlock below fails.
  ASSERT_EQ(LIST_GetAddress(sel, 0, 1, &items), 0);
  const SelectionEntry entry{layer(), nullptr};
  EXPECT_EQ(LIST_Insert(&entry, 0, sel), kHostErrLocked);  // items may not move while locked
  ASSERT_EQ(LIST_Unlock(sel), 0);
  EXPECT_EQ(LIST_Unlock(sel), kHostErrParam);
  ASSERT_EQ(BEE_DisposeSelection(sel), 0);
  // An empty Ownership means that everything the module made has been released or handed over.
  EXPECT_EQ(ModuleOwnership(), Ownership{});
}

// A range of a module's list goes at once; (0, -1) empties it, an empty list included.
TEST_F(Engine, ListRemoveRange) {
  // Both ends are inclusive and a last of -1 means the end: in 10, 20, 30, 40 the range 1 to 2
  // leaves 10 and 40. The first index gets no such reading, so -1 fails there, as does an index
  // equal to the count. A refused call must leave all four items in place.
  struct Case {
    int32_t first, last, result;
    std::vector<int16_t> left;
  } cases[] = {
      {0, -1, 0, {}},
      {1, 2, 0, {10, 40}},
      {3, -1, 0, {10, 20, 30}},
      {2, 1, kHostErrParam, {10, 20, 30, 40}},
      {4, -1, kHostErrParam, {10, 20, 30, 40}},
      {0, 4, kHostErrParam, {10, 20, 30, 40}},
      {-1, 0, kHostErrParam, {10, 20, 30, 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ", " + std::to_string(c.last));
    LIST_H list = nullptr;
    ASSERT_EQ(LIST_New(0, 2, 8, 1, &list), 0);
    // Inserting at -1 appends, so the items keep the order of the loop.
    for (int16_t v : {10, 20, 30, 40}) ASSERT_EQ(LIST_Insert(&v, -1, list), 0);
    EXPECT_EQ(LIST_RemoveRange(list, c.first, c.last), c.result);
    std::vector<int16_t> left((*list)->count);
    for (size_t i = 0; i < left.size(); ++i) ASSERT_EQ(LIST_GetItem(list, int32_t(i), &left[i]), 0);
    EXPECT_EQ(left, c.left);
    // The first call empties whatever the case left, the second meets an empty list. There (0, -1)
    // still succeeds, although a first index equal to the count is otherwise refused.
    EXPECT_EQ(LIST_RemoveRange(list, 0, -1), 0);
    EXPECT_EQ(LIST_RemoveRange(list, 0, -1), 0);
    EXPECT_EQ((*list)->count, 0);
    ASSERT_EQ(LIST_Dispose(list), 0);
  }
  EXPECT_EQ(ModuleOwnership(), Ownership{});
}

TEST_F(Engine, SelectKeyframeKeepsKeysSortedAndGrowsTheStreamList) {
  LIST_H sel = nullptr;
  ASSERT_EQ(BEE_NewSelection(&sel), 0);
  // The order is mixed and 2 comes twice on purpose: the list must end as 0, 1, 2, sorted and
  // without duplicates.
  for (int16_t k : {2, 0, 2, 1}) {
    const KeyRef ref{{layer(), 4}, k};
    ASSERT_EQ(BEE_SelectKeyframe(&ref, 1, &sel), 0);
  }
  // A key on another layer opens a second entry instead of joining the first.
  const KeyRef other{{layer(1), 4}, 1};
  ASSERT_EQ(BEE_SelectKeyframe(&other, 1, &sel), 0);
  EXPECT_EQ((*sel)->count, 2);
  SelectionEntry e{};
  ASSERT_EQ(LIST_GetItem(sel, 0, &e), 0);
  EXPECT_EQ(e.layer, layer());
  EXPECT_EQ((*e.streamLists)->count, 5);  // indexed by stream index, up to 4
  // Starts as a non-null dummy, so reading null afterwards proves that LIST_GetItem wrote the
  // empty slot.
  LIST_H none = reinterpret_cast<LIST_H>(1);
  ASSERT_EQ(LIST_GetItem(e.streamLists, 3, &none), 0);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(Keys(sel, 0, 4), (std::vector<int16_t>{0, 1, 2}));
  EXPECT_EQ(Keys(sel, 1, 4), (std::vector<int16_t>{1}));

  // The stream has keys 0 to 2, so 3 is the first index past the end.
  const KeyRef outOfRange{{layer(), 4}, 3}, noKey{{layer(), 4}, kNoKey};
  EXPECT_EQ(BEE_SelectKeyframe(&outOfRange, 1, &sel), kHostErrParam);
  EXPECT_EQ(BEE_SelectKeyframe(&noKey, 1, &sel), kHostErrParam);

  LIST_H copy = nullptr;
  ASSERT_EQ(BEE_DuplicateSelection(sel, &copy), 0);
  // Adding to a list that already exists in the copy would show in the original too if the
  // duplicate shared its inner lists.
  const KeyRef more{{layer(1), 4}, 0};
  ASSERT_EQ(BEE_SelectKeyframe(&more, 1, &copy), 0);
  EXPECT_EQ(Keys(sel, 1, 4), (std::vector<int16_t>{1}));  // the original is independent
  EXPECT_EQ(Keys(copy, 1, 4), (std::vector<int16_t>{0, 1}));
  EXPECT_EQ(ModuleOwnership().selections, 2);
  EXPECT_EQ(BEE_DisposeSelection((*CompHandle(0))->keySelection), kHostErrParam);  // the host's
  ASSERT_EQ(BEE_DisposeSelection(sel), 0);
  ASSERT_EQ(BEE_DisposeSelection(copy), 0);
  EXPECT_EQ(ModuleOwnership(), Ownership{});
}

// Every edit of one group, then undo: streams and selection exactly as before.
TEST_F(Engine, UndoRestoresStreamsAndSelectionExactly) {
  ASSERT_EQ(BEE_StartGroup("Edit", 0), 0);
  // A null selection clears the composition's selection, so the edits that follow have no selected
  // keys to carry along.
  SetSelectionBlock clear{nullptr, CompHandle(0)};
  ASSERT_EQ(BEE_DoCommand(SetSelection, &clear), 0);
  // Deleting the key at 300 leaves those at 0 and 600. The value set next at 1/10 s lands at unit
  // 60 between them and becomes the new key 1.
  const KeyRef middle{{layer(), 4}, 1};
  ASSERT_EQ(BEE_CmdDeleteKeyframe(&middle), 0);
  const TDB_TimeRecord at{1, 10};
  const double percent[2] = {250, 50};
  ASSERT_EQ(BEE_CmdSetStreamFPV(layer(), 4, &at, 0, percent), 0);
  // Gives key 0 of stream 4 the in code 2, which is read back from the saved project below.
  KeyInterpRecord interp{layer(), 4, 0, 2, 0};
  CommandRecordBlock interpBlock{&interp, 10};
  ASSERT_EQ(BEE_DoCommand(ChangeKeyInterpolation, &interpBlock), 0);
  TDB_StreamH copy = nullptr;
  // The duplicate belongs to the module and can be edited without touching the project. A
  // successful ReplaceStream hands it to the host, which is why it is never disposed of here and
  // the ownership check still finds nothing.
  ASSERT_EQ(TDB_DuplicateStream(Stream(3), &copy), 0);
  const double place[2] = {5, 6};
  ASSERT_EQ(TDB_InsertKeyF(copy, &at, 0, 1, place, 1, 1), 0);
  StreamReplaceRecord replace{layer(), 3, copy};
  CommandRecordBlock replaceBlock{&replace, 10};
  ASSERT_EQ(BEE_DoCommand(ReplaceStream, &replaceBlock), 0);
  EXPECT_EQ(+(*layer())->positionStream, copy);  // stream 3's handle follows the replacement
  ASSERT_EQ(BEE_EndGroup(), 0);
  EXPECT_TRUE(TakeProblems().empty());
  EXPECT_EQ(ModuleOwnership(), Ownership{});

  const ProjectValue after = SaveProject();
  const StreamValue& scale = StreamOf(after, 4);
  ASSERT_EQ(scale.keys.size(), 3u);
  EXPECT_EQ(scale.keys[1].time, 60);  // 0.1 s in composition time on the 600 grid
  EXPECT_EQ(scale.keys[1].value[0], 2.5);  // percent in, internal units kept
  EXPECT_EQ(scale.keys[0].inCode, 2);
  EXPECT_EQ(StreamOf(after, 3).keys.size(), 3u);
  EXPECT_TRUE(after.comps[0].selection.empty());

  EXPECT_EQ(UndoNames(), std::vector<std::string>{"Edit"});
  // One call takes back all the edits, because they share a group. The second Undo fails since no
  // other group was made.
  ASSERT_TRUE(Undo());
  EXPECT_EQ(SaveProject(), before_);
  EXPECT_FALSE(Undo());
}

// Without undo states a group still counts as done, but nothing can be undone; the project is then
// taken from the engine as saving it would give it, and the engine is left without one.
TEST_F(Engine, WithoutUndoStatesTheProjectIsTakenWhole) {
  // The setting outlives ResetHost, so TearDown has to switch it back on for later tests.
  KeepUndoStates(false);
  ASSERT_EQ(BEE_StartGroup("Edit", 0), 0);
  const KeyRef middle{{layer(), 4}, 1};
  ASSERT_EQ(BEE_CmdDeleteKeyframe(&middle), 0);
  ASSERT_EQ(BEE_EndGroup(), 0);
  EXPECT_EQ(UndoNames(), std::vector<std::string>{"Edit"});
  EXPECT_FALSE(Undo());

  // Saved before the project is taken, since TakeProject leaves the engine with nothing to compare
  // against.
  const ProjectValue saved = SaveProject();
  EXPECT_EQ(StreamOf(saved, 4).keys.size(), 2u);
  EXPECT_EQ(TakeProject(), saved);
  EXPECT_EQ(CompHandle(0), nullptr);
  EXPECT_EQ(SaveProject(), ProjectValue{});
  EXPECT_TRUE(UndoNames().empty());
  LoadProject(before_);
  EXPECT_EQ(SaveProject(), before_);
}

// A key's velocities and tangents are held apart: unset they read as zero, a copy takes its own,
// and keys compare by what they hold, not by whether the shape was ever made.
TEST(KeyValueShape, HeldApartYetAValue) {
  static_assert(sizeof(KeyValue) <= 64, "a linear key's size is what a project's memory is made of");
  KeyValue plain = Key(0, 1, 2);
  EXPECT_EQ(plain.shape(), KeyShape{});
  KeyValue zeroed = plain;
  // Writing a zero makes the shape without changing what the key means, so the two must still
  // compare equal.
  zeroed.EditShape().inTangent[1] = 0;
  EXPECT_EQ(zeroed, plain);

  KeyValue shaped = plain;
  shaped.EditShape().outVelocity[0] = 3;
  KeyValue copy = shaped;
  // The edit would reach the first key as well if copying shared the shape instead of duplicating
  // it.
  copy.EditShape().outVelocity[0] = 4;
  EXPECT_EQ(shaped.shape().outVelocity[0], 3);
  EXPECT_NE(copy, shaped);
  // Here the target already has a shape of its own, which the assignment must replace. The move
  // below covers a target that has none.
  copy = shaped;
  EXPECT_EQ(copy, shaped);
  EXPECT_NE(shaped, plain);
  plain = std::move(copy);
  EXPECT_EQ(plain.shape().outVelocity[0], 3);
}

TEST_F(Engine, SelectionFollowsDeletedAndInsertedKeys) {
  ASSERT_EQ(BEE_StartGroup("Edit", 0), 0);
  const KeyRef middle{{layer(), 4}, 1};
  ASSERT_EQ(BEE_CmdDeleteKeyframe(&middle), 0);  // selected 0, 2 -> 0, 1
  EXPECT_EQ(SaveProject().comps[0].selection[0].keys, (std::vector<int16_t>{0, 1}));
  // 1/100 s is unit 6 on the 600 grid, so the new key goes between those at 0 and 600 as key 1. It
  // is not selected itself, but it pushes the selected key 1 up to 2.
  const TDB_TimeRecord early{1, 100};
  const double v[2] = {100, 100};
  ASSERT_EQ(BEE_CmdSetStreamFPV(layer(), 4, &early, 0, v), 0);  // new key 1 -> 0, 2
  EXPECT_EQ(SaveProject().comps[0].selection[0].keys, (std::vector<int16_t>{0, 2}));
  const KeyRef first{{layer(), 4}, 0};
  // Key 0 was selected, so it leaves the selection, and the selected key 2 moves down to 1.
  ASSERT_EQ(BEE_CmdDeleteKeyframe(&first), 0);  // -> 1
  EXPECT_EQ(SaveProject().comps[0].selection[0].keys, (std::vector<int16_t>{1}));
  ASSERT_EQ(BEE_EndGroup(), 0);
}

TEST_F(Engine, MisuseIsAnErrorOrAProblemNeverUndefined) {
  const KeyRef key{{layer(), 4}, 0};
  // The edit is carried out and returns 0, and the misuse shows only in the problem list. From
  // here the stream has two keys, at 300 and 600.
  ASSERT_EQ(BEE_CmdDeleteKeyframe(&key), 0);
  std::vector<std::string> problems = TakeProblems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "BEE_CmdDeleteKeyframe outside an undo group");

  ASSERT_EQ(BEE_StartGroup("a", 0), 0);
  // The refused group leaves "a" open, so the first BEE_EndGroup closes it and only the second has
  // nothing to close.
  EXPECT_EQ(BEE_StartGroup("b", 0), kHostErrGroup);
  ASSERT_EQ(BEE_EndGroup(), 0);
  EXPECT_EQ(BEE_EndGroup(), kHostErrGroup);
  TakeProblems();

  ASSERT_EQ(BEE_StartGroup("c", 0), 0);
  LIST_H sel = nullptr;
  ASSERT_EQ(BEE_NewSelection(&sel), 0);
  // Key 1 is the last of the two keys left, so it can be selected now. Deleting it makes the index
  // stale, because a selection the module holds is not updated as the composition's own is.
  const KeyRef onOtherComp{{layer(), 4}, 1};
  ASSERT_EQ(BEE_SelectKeyframe(&onOtherComp, 1, &sel), 0);
  const KeyRef gone{{layer(), 4}, 1};
  ASSERT_EQ(BEE_CmdDeleteKeyframe(&gone), 0);  // the selection now names a key that is gone
  SetSelectionBlock block{sel, CompHandle(0)};
  EXPECT_EQ(BEE_DoCommand(SetSelection, &block), kHostErrParam);
  // Only a command that succeeds takes the selection over, so after this failure the module still
  // has to dispose of it below.
  EXPECT_EQ(ModuleOwnership().selections, 1);  // not handed over
  EXPECT_EQ(BEE_DoCommand(99, &block), kHostErrParam);
  StreamReplaceRecord wrongDims{layer(), 5, Stream(4)};
  CommandRecordBlock replaceBlock{&wrongDims, 10};
  EXPECT_EQ(BEE_DoCommand(ReplaceStream, &replaceBlock), kHostErrParam);
  EXPECT_EQ(TDB_DisposeStream(Stream(4)), kHostErrParam);  // the host's own stream
  ASSERT_EQ(BEE_DisposeSelection(sel), 0);
  ASSERT_EQ(BEE_EndGroup(), 0);
}

TEST_F(Engine, KeysOnTheStreamGridAndValuesBetweenThem) {
  TDB_StreamH s = Stream(4);
  int16_t index = 0;
  // On the 600 grid these are 300, 0.6 and 299.5 units. The first is key 1 exactly, the second
  // rounds to unit 1, where there is no key, and the third rounds up to 300.
  const TDB_TimeRecord half{1, 2}, between{1, 1000}, nearly{599, 1200};
  ASSERT_EQ(TDB_TimeToIndex(s, &half, 0, &index), 0);
  EXPECT_EQ(index, 1);
  // Finding no key is not an error: the call returns 0 and reports kNoKey through the index.
  ASSERT_EQ(TDB_TimeToIndex(s, &between, 0, &index), 0);
  EXPECT_EQ(index, kNoKey);
  ASSERT_EQ(TDB_TimeToIndex(s, &nearly, 0, &index), 0);  // 299.5 units: halves go up to 300
  EXPECT_EQ(index, 1);
  double v[4] = {};
  // Starts at 9 so that the 0 expected below must have been written by the call.
  uint8_t exists = 9;
  // Unit 150 lies midway between the keys at 0 and 300, whose first values are 1 and 2. No key
  // sits there, so exists comes back 0.
  const TDB_TimeRecord quarter{1, 4};
  ASSERT_EQ(TDB_GetValueF(s, &quarter, 0, 0, v, &exists), 0);  // linear keys: halfway 1 -> 2
  EXPECT_DOUBLE_EQ(v[0], 1.5);
  EXPECT_EQ(exists, 0);
  double user[4] = {1.5, 0, 0, 0};
  // The flag picks the direction: 1 turns the internal 1.5 into 150 percent, 0 turns it back.
  ASSERT_EQ(BEE_ConvertStreamFPV(layer(), 4, 1, user), 0);
  EXPECT_EQ(user[0], 150);
  ASSERT_EQ(BEE_ConvertStreamFPV(layer(), 4, 0, user), 0);
  EXPECT_EQ(user[0], 1.5);
  EXPECT_EQ(BEE_ConvertStreamFPV(layer(), -1, 0, user), kHostErrParam);  // no stream chosen yet
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

TEST(Instrumentation, AbortInQueueAnswersByScriptThenZero) {
  ResetHost();
  ScriptAbort({0, 1, 0, 1});
  std::vector<int32_t> answers;
  // Six calls against four scripted answers, so the last two show the fallback to 0. All six are
  // logged, scripted or not.
  for (int i = 0; i < 6; ++i) answers.push_back(gp::AbortInQueue());
  EXPECT_EQ(answers, (std::vector<int32_t>{0, 1, 0, 1, 0, 0}));
  EXPECT_EQ(CallLog().size(), 6u);
  ResetHost();
}

// Blocks of 2 GB: a 32-bit process holds no two of them, so the second if not the first is refused
// with the routine's own answer (a null handle, -108), not an exception thrown through the module.
TEST(Memory, ABlockTheProcessCannotGiveIsTheRoutinesFailure) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's allocator ends the process where memory runs out";
#endif
  ResetHost();
  // 65535 rows of 8191 pixels at 4 bytes each come to 2147188740 bytes, just under INT32_MAX, so
  // the request itself still fits a signed 32-bit size.
  const Rect16 tallest{INT16_MIN, 0, INT16_MAX, 8191};  // 8191 x 65535 pixels
  // Each row pairs a routine with its release, both working on void pointers so that one loop
  // serves them all. The world row captures tallest by reference, so tallest has to outlive the
  // table.
  const struct {
    const char* routine;
    std::function<void*()> take;  // null when refused
    std::function<int32_t(void*)> release;
  } rows[] = {
      {"U_AllocateHandleClear", [] { return static_cast<void*>(U_AllocateHandleClear(0, "huge", INT32_MAX)); },
       [](void* h) { return U_FreeHandle(static_cast<void**>(h)); }},
      {"BM_NewWorld",
       [&] {
         BM_WorldH world = nullptr;
         const int32_t e = BM_NewWorld(nullptr, 8, &tallest, 32, 0, 0, &world);
         // The error code and the handle must agree: 0 with a world, kHostErrMemory with null.
         EXPECT_EQ(e, world ? 0 : kHostErrMemory);
         return static_cast<void*>(world);
       },
       [](void* w) { return BM_DisposeWorld(static_cast<BM_WorldH>(w)); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.routine);
    void* const first = r.take();
    // The second block is asked for while the first is still held, as the refusal depends on both
    // being alive at once. If the first was already refused, the point is proved and no second is
    // needed.
    void* const second = first ? r.take() : nullptr;
    // This relies on a 32-bit address space, where two blocks of nearly 2 GB cannot both fit.
    EXPECT_TRUE(!first || !second);
    // Whatever was granted is released before the next row, which needs the room and starts from
    // no handles.
    for (void* given : {first, second})
      if (given) {
        EXPECT_EQ(r.release(given), 0);
      }
    EXPECT_EQ(ModuleOwnership().handles, 0);
  }
  ResetHost();
}

}  // namespace
}  // namespace orv::test
