// SPDX-License-Identifier: MIT
// Text buffers, the string table and the symbol table.
#include <cstring>

#include "kinescript_fixture.h"

namespace orv::test {
namespace {

using ScriptTextTest = KinescriptTest;

// LF, CR LF and CR each end one line, whichever the text mixes: the count after each byte read,
// and the same counts again when every byte is given back, down to 1 at the start.
TEST_F(ScriptTextTest, BufCountsEachLineEndOnceWhateverItsForm) {
  // One digit stands for each byte, so counts must stay below 10. In "a\r\nb" the CR moves the
  // count to 2 and its LF leaves it there, giving 1222.
  const struct {
    const char* name;
    const char* text;
    const char* lines;  // the line after each byte is read
  } rows[] = {
      {"LF", "a\nb\nc", "12233"},
      {"CR LF", "a\r\nb\r\nc", "1222333"},
      {"CR", "a\rb\rc", "12233"},
      {"mixed", "a\r\nb\nc\rd\n\re", "12223344566"},
      {"LF first", "\n\r\n\rx", "23344"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Buf works on the caller's memory, so this copy must outlive b.
    std::string bytes = r.text;
    Buf* b = NewObject<Buf>();
    b->Init(bytes.data(), int32_t(bytes.size()));
    char c;
    std::string counted;
    for (size_t i = 0; i < bytes.size(); ++i) {
      ASSERT_EQ(b->GetChar(&c), 0);
      counted += char('0' + b->line);
    }
    EXPECT_EQ(counted, r.lines);
    std::string given;
    for (size_t i = bytes.size(); i-- > 0;) {
      // The count is taken before the byte goes back and put in front, so walking backwards
      // rebuilds the string in reading order and can be compared with the same r.lines.
      given.insert(given.begin(), char('0' + b->line));
      ASSERT_EQ(b->PushBack(bytes[i]), 0);
    }
    EXPECT_EQ(given, r.lines) << "giving a byte back takes back its line end";
    EXPECT_EQ(b->line, 1);
    b->Dispose();
  }
}

TEST_F(ScriptTextTest, BufPushesBackNoFurtherThanItsStartAndReadsNoFurtherThanItsEnd) {
  // The array holds six bytes, because sizeof includes the terminating zero; that zero counts as
  // readable text here.
  char text[] = "a\rb\nc";
  Buf* b = NewObject<Buf>();
  b->Init(text, int32_t(sizeof text));
  char c;
  EXPECT_EQ(b->PushBack('\r'), 1) << "already at the start";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b->GetChar(&c), 0);
  EXPECT_EQ(c, '\n');
  EXPECT_EQ(b->line, 3);
  EXPECT_EQ(b->PushBack('\n'), 0);
  EXPECT_EQ(b->line, 2);
  EXPECT_EQ(b->PushBack('b'), 0);
  EXPECT_EQ(b->PushBack('\r'), 0);  // the carriage return given back
  EXPECT_EQ(b->line, 1);
  // Setting pos directly bypasses the line count, leaving a CR behind the position that was never
  // counted. Giving it back would take the line to 0 without a lower limit.
  b->pos = 2;  // after the CR again, the count still 1
  EXPECT_EQ(b->PushBack('\r'), 0);
  EXPECT_EQ(b->line, 1) << "never below 1";
  b->pos = int32_t(sizeof text);
  EXPECT_EQ(b->GetChar(&c), 1);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(Reports().back(), "Attempt to read past end of buffer.");
  b->Dispose();
}

TEST_F(ScriptTextTest, PrintStrFillsExactlyAndRefusesOneByteMoreWhole) {
  char bytes[8];
  Buf* b = NewObject<Buf>();
  // What is printed lands in this array, which is how the test can read the result from bytes
  // afterwards.
  b->Init(bytes, 8);
  EXPECT_EQ(b->PrintStr("abc"), 0);
  // Three bytes are used, so six more would need 9 of 8. The next string has five and fits
  // exactly, which shows that no terminating zero is stored.
  EXPECT_EQ(b->PrintStr("defgh!"), 1);
  EXPECT_EQ(b->pos, 3) << "refused whole";
  EXPECT_EQ(Reports().back(), "Buf::PrintStr: String larger than remaining space in buffer.");
  EXPECT_EQ(b->PrintStr("defgh"), 0);
  EXPECT_EQ(b->pos, 8);
  EXPECT_EQ(std::string(bytes, 8), "abcdefgh");
  EXPECT_EQ(b->AddChar('x'), 1);
  b->Dispose();
}

TEST_F(ScriptTextTest, StringsAcrossASegmentBoundaryBehaveLikeAnyOther) {
  StringTable* t = NewObject<StringTable>();
  ASSERT_EQ(t->Init(4, 8), 0);
  HashTable* h = NewObject<HashTable>();
  ASSERT_EQ(h->Init(t, 211), 0);
  // "abcde" fills 0..5; "CoMP_wIDth" then runs from 6 across the boundary at 8.
  Symbol* s1 = nullptr;
  ASSERT_EQ(Declare(t, h, "abcde", &s1), 0);
  Symbol* s2 = nullptr;
  // Its ten characters take 6 to 15 and the terminating zero takes 16, so the entry reaches into a
  // third segment of 8.
  ASSERT_EQ(Declare(t, h, "CoMP_wIDth", &s2), 0);
  EXPECT_EQ(s2->nameOffset, 6);
  char out[32];
  t->CopyOut(6, out, sizeof out);
  EXPECT_STREQ(out, "comp_width");
  Symbol* again = nullptr;
  ASSERT_EQ(Declare(t, h, "COMP_WIDTH", &again), 0);
  EXPECT_EQ(again, s2) << "names differing in case are one name";
  // The size includes the terminating zero, so 5 leaves room for four characters.
  t->CopyOut(6, out, 5);
  EXPECT_STREQ(out, "comp") << "copies are bounded";
  // The hash table reads names through t, as Hash taking a bare offset shows, so it is disposed
  // first.
  h->Dispose();
  t->Dispose();
}

TEST_F(ScriptTextTest, StoresBeyondTheLastSegmentAreRefusedAndDeclarePassesTheErrorOn) {
  StringTable* t = NewObject<StringTable>();
  ASSERT_EQ(t->Init(2, 8), 0);
  HashTable* h = NewObject<HashTable>();
  ASSERT_EQ(h->Init(t, 211), 0);
  Symbol* s = nullptr;
  EXPECT_EQ(Declare(t, h, "abcdefghij", &s), 0);          // 11 bytes of 16
  // Six characters and a zero starting at 11 would need 18 bytes, and two segments of 8 cannot
  // grow further.
  EXPECT_EQ(Declare(t, h, "klmnop", &s), kErrMemory);      // would end past byte 16
  EXPECT_EQ(t->segmentCount, 2);
  // With top back at mark, the next string starts where the failed one did instead of continuing
  // its leftover characters.
  EXPECT_EQ(t->top, t->mark) << "the failed string is dropped";
  h->Dispose();
  t->Dispose();
}

TEST_F(ScriptTextTest, HashOfTheEmptyStringIsBucketZeroAndScopesStackAtTheHead) {
  StringTable* t = NewObject<StringTable>();
  ASSERT_EQ(t->Init(1024, 1024), 0);
  HashTable* h = NewObject<HashTable>();
  ASSERT_EQ(h->Init(t, 211), 0);
  // Ending a string with nothing appended still stores its zero, so the next string begins at
  // offset 1.
  ASSERT_EQ(t->EndString(), 0);  // the empty string at 0
  EXPECT_EQ(h->Hash(0), 0u);
  ASSERT_EQ(t->AppendString("ab"), 0);
  // Worked out, 97 * 16 + 98 is 1650, and 1650 % 211 is bucket 173.
  EXPECT_EQ(h->Hash(1), uint32_t(('a' << 4) + 'b') % 211);
  ASSERT_EQ(t->EndString(), 0);
  Symbol* keyword = NewObject<Symbol>();
  Symbol* name = NewObject<Symbol>();
  Symbol* out = nullptr;
  bool found = true;
  // The fourth argument is the scope: -1 for keyword, 0 for name. The same string may be entered
  // once in each.
  ASSERT_EQ(h->Insert(1, keyword, &found, -1, &out), 0);
  EXPECT_FALSE(found);
  ASSERT_EQ(h->Insert(1, name, &found, 0, &out), 0);
  EXPECT_FALSE(found);
  EXPECT_EQ(h->Lookup(1, -1), name) << "the newest entry stands first";
  // Lookup given -1 still returned the entry of scope 0; LookupScope passes over that one to reach
  // the entry whose scope matches.
  EXPECT_EQ(h->LookupScope(1, -1), keyword);
  Symbol* third = NewObject<Symbol>();
  ASSERT_EQ(h->Insert(1, third, &found, 0, &out), 0);
  EXPECT_TRUE(found);
  EXPECT_EQ(out, name);
  // The duplicate was not taken into the table, so the test still owns it. The two inserted
  // symbols are left to the table.
  third->Dispose();
  h->Dispose();
  t->Dispose();
}

TEST_F(ScriptTextTest, FailedAllocationsGiveFourAndLeakNothing) {
  for (int32_t nth = 1; nth <= 3; ++nth) {
    SCOPED_TRACE(nth);
    InjectFailure(nth, kHostErrMemory, "U_AllocatePtrClear");
    StringTable* t = NewObject<StringTable>();
    // When the object itself cannot be allocated there is nothing to initialise or dispose.
    if (!t) continue;
    const int32_t e = t->Init(4, 8);
    EXPECT_EQ(e, nth == 1 ? 0 : kErrMemory);
    // Dispose also runs after a failed Init, so it has to cope with a table that is only partly
    // built.
    t->Dispose();
    ClearInjection();
  }
}

}  // namespace
}  // namespace orv::test
