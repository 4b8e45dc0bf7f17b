// SPDX-License-Identifier: MIT
// Files on disk: the scripted file dialogs, writing that ends the file where it ends, reading a
// file whole, names bounded and extensions appended once, and chunk files over a file on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fixtures.h"
#include "host_api_tracker.h"
#include "scratch_dir.h"

namespace orv::test {
namespace {

using namespace orv::gp;

// Exercises the host's file calls on real files. A scripted answer becomes the path behind a
// handle at FILE_New; the handle is then created or opened, read or written, closed and disposed,
// and the helpers here check the disk independently of the host. The fixture resets the host
// around each test, so scripts, requests, notes and protection do not carry over, and it expects
// no file to be left held. The last tests cover appending extensions and the chunk calls layered
// on an open file.
std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "orvane_files_" + std::to_string(getpid()) + "_" + name;
}

// Binary mode keeps CR and LF bytes as they are on disk. A file that cannot be opened also reads
// as "", so an empty result does not prove that the file exists.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the bytes are on disk before the
// next line runs. An existing file is replaced, and a failed write is not reported.
void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The braces zero every field not set here. strcpy checks no bound, so the name must fit the
// request's field with its terminating zero.
FILE_Request SaveRequest(const char* name) {
  FILE_Request r{};
  r.kind = kFileRequestSave;
  std::strcpy(r.prompt, "Save as:");
  std::strcpy(r.name, name);
  return r;
}

FILE_Request OpenRequest() {
  FILE_Request r{};
  r.kind = kFileRequestOpen;
  std::strcpy(r.typeFilter, "TXT");
  std::strcpy(r.extensionFilter, "KS");
  return r;
}

class Files : public ::testing::Test {
 protected:
  void SetUp() override { ResetHost(); }
  void TearDown() override {
    // Checked before the reset, so the count speaks of what the test itself left undisposed.
    EXPECT_EQ(ModuleOwnership().files, 0);
    ResetHost();
  }

  // Writes the bytes through a save dialog answered with the path, as a module saves.
  void Save(const std::string& path, const std::string& bytes) {
    ScriptFileDialogs({path});
    const FILE_Request r = SaveRequest("x");
    FILE_H f = nullptr;
    // A failing ASSERT returns from this helper only; the calling test goes on, and its later
    // checks on the file's content then show the damage.
    ASSERT_EQ(FILE_New(&r, 0, &f), 0);
    EXPECT_EQ(FILE_Create(0, FourCC("TEXT"), FourCC("ttxt"), f), 0);
    ASSERT_EQ(FILE_Open(kFileWrite, f), 0);
    EXPECT_EQ(FILE_NWrite(f, int32_t(bytes.size()), bytes.data()), 0);
    EXPECT_EQ(FILE_Close(f), 0);
    EXPECT_EQ(FILE_Dispose(f), 0);
  }
};

TEST_F(Files, SaveWritesTheBytesAndTheFileEndsWhereTheWritingEnds) {
  const std::string path = TempPath("save.KS");
  // The earlier content is longer than either save, so a tail of z bytes would show if writing did
  // not cut the file off.
  Put(path, std::string(100, 'z'));
  // A lone CR and a CR LF pair must both come back untouched, which shows that no line ending is
  // translated.
  Save(path, std::string("a\rb\r\nc", 6));
  EXPECT_EQ(Slurp(path), std::string("a\rb\r\nc", 6));
  // Writing zero bytes must still replace the six bytes of the first save with an empty file.
  Save(path, "");
  EXPECT_EQ(Slurp(path), "");
  ASSERT_EQ(FileRequests().size(), 2u);
  EXPECT_EQ(FileRequests()[0].kind, kFileRequestSave);
  EXPECT_EQ(FileRequests()[0].prompt, "Save as:");
  EXPECT_EQ(FileRequests()[0].name, "x");
  EXPECT_EQ(FileRequests()[0].answer, path);
  std::remove(path.c_str());
}

TEST_F(Files, OpenReadsTheFileWholeAndNamesIt) {
  const std::string path = TempPath("open.KS");
  Put(path, std::string("x = 1;\r\n", 8));
  ScriptFileDialogs({path});
  const FILE_Request r = OpenRequest();
  FILE_H f = nullptr;
  ASSERT_EQ(FILE_New(&r, 0, &f), 0);
  EXPECT_EQ(FileRequests().back().typeFilter, "TXT");
  EXPECT_EQ(FileRequests().back().extensionFilter, "KS");
  int32_t size = -1;
  // The size can be asked for only between opening and closing.
  EXPECT_EQ(FILE_InqSize(f, &size), kHostErrParam) << "not open yet";
  ASSERT_EQ(FILE_Open(kFileRead, f), 0);
  EXPECT_EQ(FILE_Open(kFileRead, f), kHostErrParam) << "opened twice";
  ASSERT_EQ(FILE_InqSize(f, &size), 0);
  EXPECT_EQ(size, 8);
  char bytes[9] = {};
  EXPECT_EQ(FILE_NRead(f, 8, bytes), 0);
  EXPECT_EQ(std::string(bytes, 8), std::string("x = 1;\r\n", 8));
  // The eight bytes are used up by the read before, so even one more is past the end.
  EXPECT_EQ(FILE_NRead(f, 1, bytes), kHostErrEndOfFile);
  EXPECT_EQ(FILE_NWrite(f, 1, "y"), kHostErrParam) << "opened for reading";
  char name[kFileNameSize];
  EXPECT_EQ(FILE_InqName(f, 0, name), 0);
  EXPECT_EQ(std::string(name), path);
  EXPECT_EQ(FILE_Close(f), 0);
  EXPECT_EQ(FILE_Close(f), kHostErrParam) << "closed twice";
  EXPECT_EQ(FILE_Dispose(f), 0);
  EXPECT_EQ(Slurp(path), std::string("x = 1;\r\n", 8)) << "reading leaves the file";
  std::remove(path.c_str());
}

TEST_F(Files, DialogsAreAnsweredInTurnAndCancelledBeyondTheScript) {
  // The name size counts the terminating zero: of 260 bytes, 259 are left for the name itself.
  const std::string longest(kFileNameSize - 1, 'n'), tooLong(kFileNameSize, 'n');
  ScriptFileDialogs({"", longest, tooLong});
  const FILE_Request r = SaveRequest("Untitled.KS");
  struct Case {
    const char* what;
    int32_t expected;
  } cases[] = {{"an empty answer cancels", kHostErrCancelled},
               {"a name of 259 bytes is taken", 0},
               {"a name of 260 bytes is refused", kHostErrParam},
               {"none left: cancelled", kHostErrCancelled}};
  for (const Case& c : cases) {
    FILE_H f = nullptr;
    EXPECT_EQ(FILE_New(&r, 0, &f), c.expected) << c.what;
    // Only a successful FILE_New hands out something to dispose.
    if (c.expected == 0) {
      EXPECT_EQ(FILE_Dispose(f), 0);
    }
  }
  // Cancelled and refused requests are recorded too: three scripted answers and one request beyond
  // them make four.
  EXPECT_EQ(FileRequests().size(), 4u);
  FILE_Request bad = r;
  // The script is used up by now, so an accepted kind would give the cancelled code; the parameter
  // error shows that the kind is refused first.
  bad.kind = 7;
  FILE_H f = nullptr;
  EXPECT_EQ(FILE_New(&bad, 0, &f), kHostErrParam);
}

// A protected file (one the command reads or writes) is never written, by whatever name the
// module reaches it: FILE_Create and FILE_Open for writing refuse it and a note names it; reading
// it, and writing any other file, go on as before.
TEST_F(Files, ProtectedFilesAreNotWrittenByAnyName) {
  const std::string dir = FreshDir("protected_files");
  Put(dir + "project.KS", "project");
  // The link's target is relative and resolves within the link's own directory, so it leads to the
  // protected file.
  ASSERT_EQ(symlink("project.KS", (dir + "link.KS").c_str()), 0);
  ProtectFiles({{dir + "project.KS", "the project"}, {dir + "new.json", "--out"}});
  // The note gives the path as it was protected, while the message before it gives the name the
  // module used; through the link the two differ.
  const std::string project = "it is the project \"" + dir + "project.KS\"";
  const struct {
    const char* what;
    std::string name;
    bool create;  // FILE_Create before FILE_Open, as a save does
    std::string note;
  } cases[] = {
      {"the project, created", dir + "project.KS", true, project},
      {"the project, opened for writing", dir + "project.KS", false, project},
      {"through a link", dir + "link.KS", true, project},
      {"spelt another way", dir + "./project.KS", false, project},
      {"an output not there yet", dir + "new.json", true, "it is --out \"" + dir + "new.json\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Refusals pile up over the rows, so each row checks for exactly one more than before.
    const size_t refusedBefore = RefusedWrites().size();
    ScriptFileDialogs({c.name});
    const FILE_Request r = SaveRequest("x");
    FILE_H f = nullptr;
    ASSERT_EQ(FILE_New(&r, 0, &f), 0);
    EXPECT_EQ(c.create ? FILE_Create(0, FourCC("TEXT"), FourCC("ttxt"), f) : FILE_Open(kFileWrite, f), kHostErrIO);
    EXPECT_EQ(FILE_Dispose(f), 0);
    ASSERT_EQ(RefusedWrites().size(), refusedBefore + 1);
    EXPECT_EQ(RefusedWrites().back(), "cannot write \"" + c.name + "\": " + c.note);
    EXPECT_EQ(FileNotes().back(), RefusedWrites().back());
  }
  EXPECT_EQ(Slurp(dir + "project.KS"), "project");
  // Protection holds for a path with no file behind it yet, and the refusal must not create one.
  EXPECT_FALSE(std::filesystem::exists(dir + "new.json"));
  ScriptFileDialogs({dir + "project.KS"});
  const FILE_Request open = OpenRequest();
  FILE_H f = nullptr;
  ASSERT_EQ(FILE_New(&open, 0, &f), 0);
  EXPECT_EQ(FILE_Open(kFileRead, f), 0) << "a protected file is read as any other";
  EXPECT_EQ(FILE_Close(f), 0);
  EXPECT_EQ(FILE_Dispose(f), 0);
  Save(dir + "other.KS", "other");
  EXPECT_EQ(Slurp(dir + "other.KS"), "other");
  ResetHost();
  Save(dir + "project.KS", "saved");
  EXPECT_EQ(Slurp(dir + "project.KS"), "saved") << "the host's reset ends the protection";
  EXPECT_TRUE(RefusedWrites().empty());
}

TEST_F(Files, DiskRefusalsAreErrors) {
  ScriptFileDialogs({TempPath("no-such-file"), TempPath("no-such-folder") + "/x.KS"});
  const FILE_Request r = OpenRequest();
  FILE_H missing = nullptr, unwritable = nullptr;
  // Naming a missing file succeeds, because the disk's answer comes only with FILE_Open.
  ASSERT_EQ(FILE_New(&r, 0, &missing), 0);
  EXPECT_EQ(FILE_Open(kFileRead, missing), kHostErrNotFound);
  EXPECT_EQ(FILE_Close(missing), kHostErrParam) << "never opened";
  EXPECT_EQ(FILE_Dispose(missing), 0);
  ASSERT_EQ(FILE_New(&r, 0, &unwritable), 0);
  EXPECT_EQ(FILE_Create(0, FourCC("TEXT"), FourCC("ttxt"), unwritable), kHostErrIO);
  EXPECT_EQ(FILE_Open(kFileWrite, unwritable), kHostErrIO);
  EXPECT_EQ(FILE_Open(3, unwritable), kHostErrParam);
  EXPECT_EQ(FILE_Dispose(unwritable), 0);
  // The handle was passed by value and still holds its old pointer, so the host has to recognise
  // it as no longer its own.
  EXPECT_EQ(FILE_Dispose(unwritable), kHostErrParam) << "disposed twice";
}

// A failed close still ends the opening, and a file disposed while open is closed with it; neither
// writes the file: the earlier one stays, with no temporary file beside it.
TEST_F(Files, ReleasingCallsReleaseUnderFailure) {
  const std::string dir = FreshDir("release"), path = dir + "release.KS";
  Put(path, "earlier");
  const FILE_Request r = SaveRequest("x");
  ScriptFileDialogs({path, path});
  FILE_H f = nullptr;
  ASSERT_EQ(FILE_New(&r, 0, &f), 0);
  ASSERT_EQ(FILE_Open(kFileWrite, f), 0);
  EXPECT_EQ(FILE_NWrite(f, 3, "abc"), 0);
  InjectFailure(1, kHostErrIO, "FILE_Close");
  EXPECT_EQ(FILE_Close(f), kHostErrIO);
  ClearInjection();
  EXPECT_EQ(FILE_Open(kFileWrite, f), 0) << "the failed close ended the opening";
  EXPECT_EQ(FILE_NWrite(f, 3, "abc"), 0);
  EXPECT_EQ(FILE_Dispose(f), 0);
  ASSERT_EQ(FILE_New(&r, 0, &f), 0);
  // The handle counts as released even though the call reports an error; the fixture's check for
  // held files relies on this, as nothing disposes it again.
  InjectFailure(1, kHostErrMemory, "FILE_Dispose");
  EXPECT_EQ(FILE_Dispose(f), kHostErrMemory);
  ClearInjection();
  EXPECT_EQ(Slurp(path), "earlier");
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"release.KS"});
}

// Creating a file touches nothing on disk (a save that fails later leaves no empty file), and a
// FIFO is refused without being opened.
TEST_F(Files, CreateTouchesNothingAndRefusesAFifo) {
  const std::string dir = FreshDir("create");
  // Opening a FIFO for writing normally blocks until a reader comes, so a host that opened it
  // would hang the test here.
  ASSERT_EQ(mkfifo((dir + "fifo.KS").c_str(), 0600), 0);
  ScriptFileDialogs({dir + "new.KS", dir + "fifo.KS"});
  const FILE_Request r = SaveRequest("x");
  FILE_H f = nullptr;
  ASSERT_EQ(FILE_New(&r, 0, &f), 0);
  EXPECT_EQ(FILE_Create(0, FourCC("TEXT"), FourCC("ttxt"), f), 0);
  EXPECT_EQ(FILE_Dispose(f), 0);
  ASSERT_EQ(FILE_New(&r, 0, &f), 0);
  EXPECT_EQ(FILE_Create(0, FourCC("TEXT"), FourCC("ttxt"), f), kHostErrIO);
  EXPECT_EQ(FILE_Open(kFileWrite, f), kHostErrIO);
  EXPECT_EQ(FILE_Dispose(f), 0);
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"fifo.KS"});
}

// The size is the whole buffer with its terminating zero: "abcdef" and ".KS" make 9 characters and
// fit in 10 bytes, while "abcdefg" would need 11 and is left unchanged. An extension already at
// the very end counts in either case of letters; one in the middle, or the letters without the
// dot, does not.
TEST_F(Files, CatExtAppendsTheExtensionOnce) {
  struct Case {
    const char* name;
    int32_t size;
    const char* extension;
    int32_t expected;
    const char* result;
  } cases[] = {
      {"Untitled", 260, ".KS", 0, "Untitled.KS"},
      {"prog.KS", 260, ".KS", 0, "prog.KS"},
      {"prog.ks", 260, ".KS", 0, "prog.ks"},
      {"prog.Ks.txt", 260, ".KS", 0, "prog.Ks.txt.KS"},
      {"KS", 260, ".KS", 0, "KS.KS"},
      {"", 260, ".qzt", 0, ".qzt"},
      {"abcdef", 10, ".KS", 0, "abcdef.KS"},
      {"abcdefg", 10, ".KS", kHostErrParam, "abcdefg"},
  };
  for (const Case& c : cases) {
    char name[kFileNameSize] = {};
    std::strcpy(name, c.name);
    EXPECT_EQ(CatExt(name, c.size, 0, c.extension), c.expected) << c.name;
    EXPECT_STREQ(name, c.result) << c.name;
  }
  // With no zero within the given size, the search for the name's end must stop at four bytes and
  // leave them alone.
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(CatExt(unterminated, 4, 0, ".KS"), kHostErrParam);
  EXPECT_EQ(std::string(unterminated, 4), "abcd");
}

// The chunk library reads and writes a file on disk as it does one in memory.
TEST_F(Files, ChunkFilesOverADiskFile) {
  const std::string path = TempPath("chunks.qzt");
  // One answer is for the writing pass and one for the reading pass over the same file.
  ScriptFileDialogs({path, path});
  const FILE_Request save = SaveRequest("Untitled.qzt"), open = OpenRequest();
  FILE_H f = nullptr;
  SLU_H slu = nullptr;
  SLU_Chunk outer{};
  ASSERT_EQ(FILE_New(&save, 0, &f), 0);
  ASSERT_EQ(FILE_Open(kFileWrite, f), 0);
  ASSERT_EQ(SLU_InitFile(f, 0, &slu), 0);
  ASSERT_EQ(SLU_BeginChunkWrite(slu, FourCC("RIFX"), 0, FourCC("SLU "), &outer), 0);
  ASSERT_EQ(SLU_WriteAtom(slu, FourCC("atom"), 3, "abc"), 0);
  ASSERT_EQ(SLU_EndChunkWrite(slu, &outer), 0);
  // Disposing the chunk handle leaves the file beneath it open, so the file needs its own close
  // and dispose afterwards.
  EXPECT_EQ(SLU_DisposeFile(slu), 0);
  EXPECT_EQ(FILE_Close(f), 0);
  EXPECT_EQ(FILE_Dispose(f), 0);
  // The outer length is 16: 4 for the form type, 8 for the atom's header, 3 for its body and 1
  // zero that pads it to an even size. The atom's own length stays 3. With the outer header of 8
  // that makes 24 bytes. The literal is split because "abc" would otherwise be read as more hex
  // digits after \x03.
  EXPECT_EQ(Slurp(path), std::string("RIFX\0\0\0\x10SLU atom\0\0\0\x03" "abc\0", 24));

  ASSERT_EQ(FILE_New(&open, 0, &f), 0);
  ASSERT_EQ(FILE_Open(kFileRead, f), 0);
  ASSERT_EQ(SLU_InitFile(f, 0, &slu), 0);
  SLU_Chunk chunk{};
  ASSERT_EQ(SLU_Descend(slu, FourCC("RIFX"), FourCC("SLU "), nullptr, &chunk, 0), 0);
  // The chunk just entered is the parent that bounds this search; outer is merely reused to
  // receive the atom.
  ASSERT_EQ(SLU_Descend(slu, FourCC("atom"), 0, &chunk, &outer, 0), 0);
  char body[3];
  // Descending leaves the file at the first byte of the atom's body, so a plain file read gets its
  // content.
  EXPECT_EQ(FILE_NRead(f, 3, body), 0);
  EXPECT_EQ(std::string(body, 3), "abc");
  EXPECT_EQ(SLU_DisposeFile(slu), 0);
  EXPECT_EQ(FILE_Close(f), 0);
  EXPECT_EQ(FILE_Dispose(f), 0);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace orv::test
