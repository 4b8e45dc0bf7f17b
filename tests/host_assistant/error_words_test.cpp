// SPDX-License-Identifier: MIT
// Every error code the host answers modules with has words of its own for the user; a note of
// the host's (what the code meant this time) takes their place until another code is noted.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "classlib/dialog_state.h"
#include "classlib/window_host.h"
#include "host_api.h"
#include "host_api_files.h"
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

}  // namespace
}  // namespace orv::test
