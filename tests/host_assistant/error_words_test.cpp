// SPDX-License-Identifier: MIT
// Every error code the host answers modules with has words of its own for the user; a note of
// the host's (what the code meant this time) takes their place until another code is noted. The
// effects' codes have words too, the same as the assistant host's where the meaning is shared.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "classlib/dialog_state.h"
#include "classlib/window_host.h"
#include "effect_host.h"
#include "host_api.h"
#include "host_api_files.h"
#include "host_state.h"
#include "tracker_records.h"

namespace orv::test {
namespace {

using namespace orv::gp;
using namespace orv::host::assist;

TEST(ErrorWords, EveryHostCodeHasWordsOfItsOwn) {
  ResetWindowState();
  struct Row {
    int32_t code;
    const char* words;
  };
  const Row rows[] = {
      {kHostErrParam, "a bad handle, index, time or argument"},
      {kHostErrMemory, "there is not enough memory"},
      {kHostErrIO, "a file could not be read or written"},
      {kHostErrEndOfFile, "a read went past the end of a file"},
      {kHostErrNotFound, "no such file"},
      {kHostErrCancelled, "cancelled"},
      {kResNotFound, "a resource the module needs is missing or damaged"},
      {kHostErrVersion, "the host offers an older interface than the module needs"},
      {kHostErrLocked, "a list changed while its items were locked"},
      {kHostErrTime, "a time beyond what 32 bits hold"},
      {kHostErrGroup, "undo groups started twice, or ended without a start"},
      {kHostErrWatchdog, "a wait that could not end, or a file chunk that does not hold what it claims"},
      {0, "the module gave no message"},
      {-4711, "an error the module did not explain"},
  };
  std::set<std::string> seen;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(ErrorWords(r.code), r.words);
    EXPECT_TRUE(seen.insert(r.words).second) << "two codes share their words";
  }
}

// The wait that could not end and the damaged chunk share -1006: the host's note says which.
TEST(ErrorWords, TheHostsNoteSaysWhatASharedCodeMeant) {
  static_assert(int32_t(kHostErrFormat) == int32_t(kHostErrWatchdog));
  ResetWindowState();
  EXPECT_EQ(LastHostAnswer(), "");
  NoteHostAnswer(kHostErrFormat, "a chunk of the file does not hold what it claims");
  EXPECT_EQ(ErrorWords(kHostErrWatchdog), "a chunk of the file does not hold what it claims");
  EXPECT_EQ(ErrorWords(kHostErrMemory), "there is not enough memory") << "a note holds for its code only";
  NoteHostAnswer(kHostErrMemory, "a stream holds at most 32767 keys");
  EXPECT_EQ(ErrorWords(kHostErrMemory), "a stream holds at most 32767 keys");
  EXPECT_EQ(ErrorWords(kHostErrWatchdog),
            "a wait that could not end, or a file chunk that does not hold what it claims");
  EXPECT_EQ(LastHostAnswer(), "a stream holds at most 32767 keys");
  EXPECT_TRUE(FirstRefusal().words.empty()) << "a noted answer is no refusal";
  ResetWindowState();
  EXPECT_EQ(ErrorWords(kHostErrMemory), "there is not enough memory");
  EXPECT_EQ(LastHostAnswer(), "");
}

TEST(ErrorWords, EveryEffectCodeHasWordsAndSharedMeaningsShareThem) {
  ResetWindowState();
  struct Row {
    int32_t code;
    const char* words;
  };
  const Row rows[] = {
      {ErrOutOfMemory, "there is not enough memory"},
      {ErrToolboxMemory, "there is not enough memory"},
      {ErrDamagedInstance, "its instance data is damaged"},
      {ErrBeyondLimits, "a size or value beyond the effect's limits, or damaged preview data"},
      {ErrInterrupted, "cancelled"},
      {-50, "an error the effect did not explain"},
      {7, "an error the effect did not explain"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(host::EffectErrorWords(r.code), r.words);
    EXPECT_EQ(host::EffectFailure(r.code, ""), std::string(r.words) + " (error " + std::to_string(r.code) + ")");
  }
  // Memory and cancelling mean the same to both hosts, whatever their numbers.
  EXPECT_EQ(host::EffectErrorWords(ErrToolboxMemory), ErrorWords(kHostErrMemory));
  EXPECT_EQ(host::EffectErrorWords(ErrInterrupted), ErrorWords(kHostErrCancelled));
  // The effect's own message, in Macintosh Roman, goes before the code in place of the words.
  EXPECT_EQ(host::EffectFailure(ErrBeyondLimits, "Zu gro\xa7."), "Zu gro\xc3\x9f. (error 516)");
}

// Times near the end of what a stream's key times hold are taken exactly; a time past it is
// refused with its reason noted in words, never a bare code.
TEST(ErrorWords, KeyTimesNearTheTopOfTheScaleFitAndTimesPastThemAreSaid) {
  struct Row {
    TDB_TimeRecord time;
    uint32_t scale;
    bool fits;
    int32_t grid;
  } rows[] = {
      {{1200000000, 4294967295u}, 4294967295u, true, 1200000000},  // twice the product is past 63 bits
      {{-2147483647 - 1, 4294967295u}, 4294967295u, true, -2147483647 - 1},
      {{2147483647, 4294967295u}, 4294967295u, true, 2147483647},
      {{1, 2}, 4294967295u, false, 0},                       // 2147483647.5 rounds up past int32
      {{-1, 2}, 4294967295u, true, -2147483647},            // -2147483647.5 rounds up
      {{3, 2}, 1, true, 2}, {{-3, 2}, 1, true, -1}, {{5, 3}, 1, true, 2},  // halves up, both signs
      {{1, 1}, 4294967295u, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.time.timeValue << "/" << r.time.timeScale << " in " << r.scale);
    ResetWindowState();
    int32_t grid = 99;
    EXPECT_EQ(ToKeyGrid(r.time, r.scale, &grid), r.fits);
    if (r.fits) {
      EXPECT_EQ(grid, r.grid);
      EXPECT_EQ(LastHostAnswer(), "");
    } else {
      EXPECT_NE(ErrorWords(kHostErrParam).find("past the key times a stream of " + std::to_string(r.scale) +
                                               " units a second holds"),
                std::string::npos)
          << ErrorWords(kHostErrParam);
    }
  }
}

}  // namespace
}  // namespace orv::test
