// SPDX-License-Identifier: MIT
// The calls that take or fill a number of a stream's values, on streams of one to four dimensions:
// each touches none of the caller's memory past the values it takes, and leaves the stream's other
// dimensions as they were (a new key takes the stream's value at its time there).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/asan_interface.h>
#endif

#include "fixtures.h"
#include "host_api_curves.h"
#include "host_api_keys.h"
#include "host_api_script.h"
#include "host_api_tracker.h"

namespace orv::test {
namespace {

using namespace orv::gp;

// Runs calls that read or write stream values against buffers of exactly the expected length and
// checks both sides of the exchange: the buffer and the stream. Each table row names a call, how
// many values it takes for a given number of dimensions, how to run it and what should come of it.
// The loops load a fresh scale stream for each row and dimension count, run the call, check the
// guard slots, then compare the whole saved stream with the expected one. Values are chosen to
// differ between dimensions and between buffers, so a mix-up shows as a wrong number.
constexpr double kGuard = -7.25e77;
// Wide enough to catch a call that handles four values where the stream has one dimension.
constexpr size_t kGuardSlots = 4;

// A caller's array of exactly `count` values (first, first + 1, ...), then guard slots that must
// hold kGuard after the call and reach no stream. Under the address sanitizer any touch of a guard
// slot stops the test where it happens.
class CallerValues {
 public:
  // The values are filled in before the guard is poisoned. The buffer never grows afterwards, so
  // the poisoned address stays right.
  CallerValues(int count, double first) : count_(size_t(count)), slots_(count_ + kGuardSlots, kGuard) {
    for (size_t i = 0; i < count_; ++i) slots_[i] = first + double(i);
    Poison(true);
  }
  // The poisoned region belongs to this object's own buffer, so copies are forbidden; lists of
  // buffers hold pointers instead.
  CallerValues(const CallerValues&) = delete;
  CallerValues& operator=(const CallerValues&) = delete;
  // The destructor's body runs before the members are destroyed, so the guard is unpoisoned while
  // the vector still owns the memory.
  ~CallerValues() { Poison(false); }

  double* data() { return slots_.data(); }
  double operator[](int i) const { return slots_[size_t(i)]; }
  // Reading the guard would itself trip the sanitizer, so it is unpoisoned for the check and
  // poisoned again after. Without the sanitizer this check finds stray writes, and a stray read
  // shows when kGuard turns up in the stream.
  bool GuardIntact() {
    Poison(false);
    bool intact = true;
    for (size_t i = count_; i < slots_.size(); ++i) intact = intact && slots_[i] == kGuard;
    Poison(true);
    return intact;
  }

 private:
  void Poison(bool on) {
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer tracks memory in 8-byte units, the size of a double, so the guard can start
    // right after the last value.
    void* guard = slots_.data() + count_;
    if (on) ASAN_POISON_MEMORY_REGION(guard, kGuardSlots * sizeof(double));
    else ASAN_UNPOISON_MEMORY_REGION(guard, kGuardSlots * sizeof(double));
#else
    (void)on;
#endif
  }

  // Must stay declared before slots_: members are initialised in this order, and the length of
  // slots_ is computed from count_.
  size_t count_;
  std::vector<double> slots_;
};

using Buffers = std::vector<std::unique_ptr<CallerValues>>;

// How many values a call takes on a stream of n dimensions.
int XY(int n) { return n < 2 ? n : 2; }
int Every(int n) { return n; }
// For a call that works on four values however many dimensions the stream has; its buffer must
// always hold four. The unused parameter keeps the signature the tables need.
int Four(int) { return 4; }

// The scale stream (4) of n dimensions: keys at 0 and 1 s, linear, with values, velocities and
// spatial handles that differ per dimension; or constant at 5, 6, ...
StreamValue Scale(int n, bool constant) {
  StreamValue s;
  s.index = kScaleStream;
  s.dimensions = int16_t(n);
  s.keyTimeScale = 600;
  // A constant stream is returned without keys.
  if (constant) {
    s.flags = StreamConstant;
    for (int d = 0; d < n; ++d) s.constant[d] = 5 + d;
    return s;
  }
  s.keys = {Key(0, 0), Key(600, 0)};
  // Dimension d runs from 1 + d to 4 + 3d over one second (600 units at 600 per second), so
  // dimension 0 goes from 1 to 4 and dimension 3 from 4 to 13.
  for (int d = 0; d < n; ++d) {
    s.keys[0].value[d] = 1 + d;
    s.keys[1].value[d] = 4 + 3 * d;
    for (KeyValue& k : s.keys) {
      KeyShape& shape = k.EditShape();
      shape.inVelocity[d] = 0.5 + d, shape.outVelocity[d] = -0.5 - d;
      shape.inTangent[d] = 2 + d, shape.outTangent[d] = -2 - d;
    }
  }
  return s;
}

// The scale value at 0.5 s: halfway between the keys.
double Halfway(int d) { return (1.0 + d) + (3.0 + 2 * d) * 0.5; }

class StreamDimensions : public testing::Test {
 protected:
  void TearDown() override { ResetHost(); }

  // Returns the stream as the host saves it, not as it was built, so later comparisons are between
  // two saved forms.
  StreamValue Load(int n, bool constant) {
    ProjectValue p = ScaleProject({1, 30}, 600, {}, {});
    // The stream is replaced in place, and the layer's other streams stay as ScaleProject made
    // them.
    for (StreamValue& s : p.comps[0].layers[0].streams)
      if (s.index == kScaleStream) s = Scale(n, constant);
    LoadProject(p);
    return StreamOf(SaveProject(), kScaleStream);
  }
  Buffers Make(int buffers, int taken) {
    Buffers b;
    // Buffer i starts at 10(i + 1): 10, 20, 30, 40. With at most four values each, no two buffers
    // share a number, so swapped arguments can't pass unnoticed.
    for (int i = 0; i < buffers; ++i) b.push_back(std::make_unique<CallerValues>(taken, 10.0 * (i + 1)));
    return b;
  }
  static BEE_LayerH Layer() { return LayerHandle(0, 0); }
  // Looks the stream up anew for each use, as every Load replaces the project.
  static TDB_StreamH Live() {
    const StreamRef ref{Layer(), kScaleStream};
    TDB_StreamH s = nullptr;
    EXPECT_EQ(BEE_StreamLookup(&ref, &s), 0);
    return s;
  }
};

// Edits, each on a copy handed back with ReplaceStream, or on the layer's stream itself: the whole
// stream afterwards is the one before with exactly the taken values changed.
TEST_F(StreamDimensions, EditsChangeTheValuesTakenAndKeepTheRest) {
  constexpr TDB_TimeRecord kHalf{1, 2}, kEnd{1, 1}, kStart{0, 1};
  const struct {
    // Gives the number of values the call takes for n dimensions; the buffers are made exactly
    // that long.
    const char* call;
    int (*taken)(int);
    int buffers;
    bool constant;  // on a constant stream
    // True when the call edits the duplicate, which ReplaceStream then puts in place; false when
    // it edits the layer's own stream.
    bool onCopy;
    std::function<int32_t(TDB_StreamH copy, const Buffers& b)> run;
    // Turns the stream from before the call into the one expected after it.
    std::function<void(StreamValue& s, const Buffers& b, int n, int taken)> expect;
  } rows[] = {
      {"BEE_CmdSetStreamFPV at a new time", XY, 1, false, false,
       [&](TDB_StreamH, const Buffers& b) { return BEE_CmdSetStreamFPV(Layer(), 4, &kHalf, 0, b[0]->data()); },
       [](StreamValue& s, const Buffers& b, int n, int taken) {
         // The new key sits at 300 of 600 units, between the two keys. The call's values are a
         // hundred times the stream's, so 10 and 11 are stored as 0.10 and 0.11. On three
         // dimensions the third isn't passed and takes the value already there, 6.5, halfway from
         // 3 to 10.
         KeyValue k = Key(300, 0);
         for (int d = 0; d < n; ++d) k.value[d] = d < taken ? (*b[0])[d] / 100 : Halfway(d);
         s.keys.insert(s.keys.begin() + 1, k);
       }},
      {"BEE_CmdSetStreamFPV on a key", XY, 1, false, false,
       [&](TDB_StreamH, const Buffers& b) { return BEE_CmdSetStreamFPV(Layer(), 4, &kEnd, 0, b[0]->data()); },
       [](StreamValue& s, const Buffers& b, int, int taken) {
         // No key is added at a time that has one, and dimensions past the second keep the key's
         // values.
         for (int d = 0; d < taken; ++d) s.keys[1].value[d] = (*b[0])[d] / 100;
       }},
      {"BEE_CmdSetStreamFPV on a constant stream", XY, 1, true, false,
       [&](TDB_StreamH, const Buffers& b) { return BEE_CmdSetStreamFPV(Layer(), 4, &kHalf, 0, b[0]->data()); },
       [](StreamValue& s, const Buffers& b, int, int taken) {
         // The given time adds no key here: the constant itself changes.
         for (int d = 0; d < taken; ++d) s.constant[d] = (*b[0])[d] / 100;
       }},
      {"TDB_InsertKeyF at a new time", Every, 1, false, true,
       [&](TDB_StreamH copy, const Buffers& b) { return TDB_InsertKeyF(copy, &kHalf, 0, 1, b[0]->data(), 0, 2); },
       [](StreamValue& s, const Buffers& b, int, int taken) {
         // This call takes a value for every dimension, unscaled, so nothing is filled in from the
         // old curve. The codes 0 and 2 are those passed to the call.
         KeyValue k = Key(300, 0);
         for (int d = 0; d < taken; ++d) k.value[d] = (*b[0])[d];
         k.inCode = 0, k.outCode = 2;
         s.keys.insert(s.keys.begin() + 1, k);
       }},
      {"TDB_InsertKeyF on a key", Every, 1, false, true,
       [&](TDB_StreamH copy, const Buffers& b) { return TDB_InsertKeyF(copy, &kStart, 0, 1, b[0]->data(), 0, 2); },
       [](StreamValue& s, const Buffers& b, int, int taken) {
         // The stream still has two keys; the first one takes the new values.
         for (int d = 0; d < taken; ++d) s.keys[0].value[d] = (*b[0])[d];
       }},
      {"TDB_SetKeyVelocityF", Every, 2, false, true,
       [](TDB_StreamH copy, const Buffers& b) { return TDB_SetKeyVelocityF(copy, 1, -1, b[0]->data(), b[1]->data()); },
       [](StreamValue& s, const Buffers& b, int, int taken) {
         for (int d = 0; d < taken; ++d) s.keys[1].EditShape().inVelocity[d] = (*b[0])[d], s.keys[1].EditShape().outVelocity[d] = (*b[1])[d];
       }},
      {"TDB_SetKeySpaceTangentsF", Every, 2, false, true,
       [](TDB_StreamH copy, const Buffers& b) {
         return TDB_SetKeySpaceTangentsF(copy, 1, -1, b[0]->data(), b[1]->data());
       },
       [](StreamValue& s, const Buffers& b, int, int taken) {
         for (int d = 0; d < taken; ++d) s.keys[1].EditShape().inTangent[d] = (*b[0])[d], s.keys[1].EditShape().outTangent[d] = (*b[1])[d];
       }},
      {"TDB_SetKeyTangentsF", Every, 4, false, true,
       [](TDB_StreamH copy, const Buffers& b) {
         return TDB_SetKeyTangentsF(copy, 1, -1, b[0]->data(), b[1]->data(), b[2]->data(), b[3]->data());
       },
       [](StreamValue& s, const Buffers& b, int, int taken) {
         // Velocity is the second array over the first on the way in and the fourth over the third
         // on the way out. For dimension 0 that is 20 / 10 = 2 and 40 / 30 = 1.33.
         for (int d = 0; d < taken; ++d) {
           s.keys[1].EditShape().inVelocity[d] = (*b[1])[d] / (*b[0])[d];
           s.keys[1].EditShape().outVelocity[d] = (*b[3])[d] / (*b[2])[d];
         }
       }},
  };
  for (const auto& row : rows)
    for (int n = 1; n <= 4; ++n) {
      SCOPED_TRACE(std::string(row.call) + ", dimensions " + std::to_string(n));
      StreamValue expected = Load(n, row.constant);
      const int taken = row.taken(n);
      Buffers b = Make(row.buffers, taken);
      ASSERT_EQ(BEE_StartGroup("Edit", 0), 0);
      TDB_StreamH copy = nullptr;
      // A duplicate is made for every row, even where the call edits the live stream, so each path
      // below has to deal with it.
      ASSERT_EQ(TDB_DuplicateStream(Live(), &copy), 0);
      EXPECT_EQ(row.run(copy, b), 0);
      if (row.onCopy) {
        StreamReplaceRecord replace{Layer(), kScaleStream, copy};
        CommandRecordBlock block{&replace, 10};
        // On this path the test does not dispose of the copy after handing it over; on the other
        // it must do so itself.
        ASSERT_EQ(BEE_DoCommand(ReplaceStream, &block), 0);
      } else {
        ASSERT_EQ(TDB_DisposeStream(copy), 0);
      }
      // The group opened before the edit is closed before the project is saved and compared.
      ASSERT_EQ(BEE_EndGroup(), 0);
      EXPECT_TRUE(TakeProblems().empty());
      for (const auto& buffer : b) EXPECT_TRUE(buffer->GuardIntact());
      row.expect(expected, b, n, taken);
      // Comparing the whole stream also catches changes to dimensions, keys or shapes that the
      // call should have left alone.
      EXPECT_EQ(StreamOf(SaveProject(), kScaleStream), expected);
    }
}

// Reads fill exactly the values they take, and change nothing.
TEST_F(StreamDimensions, ReadsFillTheValuesTakenAndNoMore) {
  constexpr TDB_TimeRecord kQuarter{1, 4};
  // The scale at 0.25 s, per second and a third of the segment.
  auto quarter = [](int d) { return (1.0 + d) + (3.0 + 2 * d) * 0.25; };
  // The rise over the one-second segment, so also the change per second: 3 for dimension 0 and 9
  // for dimension 3. At 0.25 s dimension 1 is 2 + 5 * 0.25 = 3.25.
  auto slope = [](int d) { return 3.0 + 2 * d; };
  const struct {
    const char* call;
    int (*taken)(int);
    int buffers;
    std::function<int32_t(const Buffers& b)> run;
    // The expected number by buffer and dimension; calls that fill two buffers give the incoming
    // side first.
    std::function<double(int buffer, int d)> expected;
  } rows[] = {
      {"TDB_GetKeyF", XY, 1, [](const Buffers& b) { return TDB_GetKeyF(Live(), 1, b[0]->data(), 0, 0); },
       [](int, int d) { return 4.0 + 3 * d; }},
      {"TDB_GetValueF", Every, 1,
       [&](const Buffers& b) { return TDB_GetValueF(Live(), &kQuarter, 0, 0, b[0]->data(), nullptr); },
       [&](int, int d) { return quarter(d); }},
      {"TDB_GetKeyVelocityF", Every, 2,
       [](const Buffers& b) { return TDB_GetKeyVelocityF(Live(), 0, 0, b[0]->data(), b[1]->data()); },
       [](int buffer, int d) { return buffer == 0 ? 0.5 + d : -0.5 - d; }},
      {"TDB_GetKeySpaceTangentsF", Every, 2,
       [](const Buffers& b) { return TDB_GetKeySpaceTangentsF(Live(), 0, -1, b[0]->data(), b[1]->data()); },
       [](int buffer, int d) { return buffer == 0 ? 2.0 + d : -2.0 - d; }},
      {"TDB_GetDeriv", Every, 1,
       [&](const Buffers& b) { return TDB_GetDeriv(Live(), &kQuarter, 0, 0, 0, b[0]->data(), 0); },
       [&](int, int d) { return slope(d); }},
      {"TDB_GetSpaceTangent", Every, 1,
       [&](const Buffers& b) { return TDB_GetSpaceTangent(Live(), &kQuarter, 0, 0, b[0]->data(), 0); },
       [&](int, int d) { return slope(d) / 3; }},
      {"BEE_GetStreamFPV", Every, 1,
       [&](const Buffers& b) { return BEE_GetStreamFPV(Layer(), kScaleStream, &kQuarter, 0, b[0]->data()); },
       [&](int, int d) { return quarter(d) * 100; }},
      {"BEE_ConvertStreamFPV", Four, 1,
       [](const Buffers& b) { return BEE_ConvertStreamFPV(Layer(), kScaleStream, 1, b[0]->data()); },
       [](int, int d) { return (10.0 + d) * 100; }},
  };
  for (const auto& row : rows)
    for (int n = 1; n <= 4; ++n) {
      SCOPED_TRACE(std::string(row.call) + ", dimensions " + std::to_string(n));
      const StreamValue before = Load(n, false);
      const int taken = row.taken(n);
      // The buffers start at 10, 20 and so on, so a value the call failed to fill keeps a number
      // that doesn't match. BEE_ConvertStreamFPV uses them as input and multiplies in place: 10
      // becomes 1000.
      Buffers b = Make(row.buffers, taken);
      ASSERT_EQ(row.run(b), 0);
      for (int i = 0; i < row.buffers; ++i) {
        // Allows a few units in the last place, since the results come from floating-point
        // arithmetic.
        for (int d = 0; d < taken; ++d) EXPECT_DOUBLE_EQ((*b[size_t(i)])[d], row.expected(i, d)) << "value " << d;
        EXPECT_TRUE(b[size_t(i)]->GuardIntact());
      }
      // A read must leave the saved stream exactly as it was.
      EXPECT_EQ(StreamOf(SaveProject(), kScaleStream), before);
    }
}

}  // namespace
}  // namespace orv::test
