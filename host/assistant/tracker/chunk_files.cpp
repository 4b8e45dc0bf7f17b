// SPDX-License-Identifier: MIT
// Files in memory, the RIFX chunk library over them (id in text order, u32 big-endian body length,
// a container's body its form and children, odd bodies padded with a zero byte) and streams
// written as one chunk and read back exactly.
#include <cmath>
#include <cstring>

#include "host_api_tracker.h"
#include "host_state.h"
#include "classlib/window_host.h"

namespace orv::host::assist {
namespace {

// Keeps byte buffers in the host state and lets callers write and read nested, length-prefixed
// chunks in them through handles. A chunk file points at its memory file and shares that file's
// position, so each write, descent or stream read carries on where the last one left off. A
// container is written as a begin and end pair, its length filled in at the end; reading descends
// into a chunk, then ascends past it to reach its sibling. A stream travels as one atom whose
// exact size is checked before its values are taken, so its writer and reader must change
// together.
constexpr uint32_t kStreamChunk = FourCC("tdbs");
// The fields add up to 2 + 2 + 4 + 4 + 2 + 2 + 4 = 20 bytes; four zero bytes that the reader skips
// make 24.
constexpr size_t kStreamHead = 24;  // kind, dims, flags, scale, record size, constant flag, key count

ChunkFile* FindChunkFile(const void* handle) {
  const auto it = H().chunkFiles.find(handle);
  return it == H().chunkFiles.end() ? nullptr : it->second.get();
}

// Overwrites four bytes in place, growing the buffer first if they would pass its end; the same
// call thus appends a header field and later patches a length.
void PutBE(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// Does no bounds check: callers first make sure that four bytes exist at the offset.
uint32_t GetBE(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | b[at + size_t(i)];
  return v;
}

// Overwrites from the position on and grows the file only for what passes its end; nothing is
// inserted. With n of 0 the copy is skipped, since SLU_WriteAtom allows null data for an empty
// atom.
void Write(MemoryFile& f, const void* data, size_t n) {
  if (f.bytes.size() < f.position + n) f.bytes.resize(f.position + n);
  if (n) std::memcpy(f.bytes.data() + f.position, data, n);
  f.position += n;
}

template <class V>
void Put(std::vector<uint8_t>& out, V v) {
  // The offset is taken before the resize, so the value lands right after the old end, in the
  // machine's own byte order, unlike PutBE.
  const size_t at = out.size();
  out.resize(at + sizeof v);
  std::memcpy(out.data() + at, &v, sizeof v);
}

template <class V>
V Take(const uint8_t*& p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  p += sizeof v;
  return v;
}

// The size of one stored value, constant or key. A negative record size would turn into a huge
// count, so the reader calls this after its kind and size checks.
size_t ValueBytes(int16_t kind, int16_t recordSize) { return kind == 1 ? size_t(recordSize) : 2 * sizeof(double); }

// A chunk whose bytes do not hold what it claims; its code is the watchdog's too, so the words
// are noted.
int32_t Damaged() {
  NoteHostAnswer(kHostErrFormat, "a chunk of the file does not hold what it claims");
  return kHostErrFormat;
}

}  // namespace

gp::FILE_H NewMemoryFile(std::vector<uint8_t> bytes) {
  auto f = std::make_unique<MemoryFile>();
  f->bytes = std::move(bytes);
  // The handle is taken before the move, which leaves the local pointer empty.
  const gp::FILE_H h = f->handle();
  H().files[h] = std::move(f);
  return h;
}

const std::vector<uint8_t>& MemoryFileBytes(gp::FILE_H file) {
  // An unknown handle gets this shared empty buffer, so the returned reference is valid either
  // way.
  static const std::vector<uint8_t> none;
  MemoryFile* f = FindFile(file);
  return f ? f->bytes : none;
}

void DisposeMemoryFile(gp::FILE_H file) {
  // Chunk files hold a bare pointer to the memory file, so they go first; erasing the file first
  // would leave them dangling and make FindFile miss the match.
  for (auto it = H().chunkFiles.begin(); it != H().chunkFiles.end();)
    it = it->second->file == FindFile(file) ? H().chunkFiles.erase(it) : std::next(it);
  H().files.erase(file);
}

}  // namespace orv::host::assist

using namespace orv::host::assist;
using namespace orv;

extern "C" {

int32_t SLU_InitFile(FILE_H file, int32_t, SLU_H* out) {
  if (int32_t e = Enter("SLU_InitFile", "%p", (void*)file)) return e;
  MemoryFile* f = FindFile(file);
  if (!f || !out) return kHostErrParam;
  auto c = std::make_unique<ChunkFile>();
  c->file = f;
  c->record.file = file;
  *out = c->handle();
  H().chunkFiles[*out] = std::move(c);
  return 0;
}

int32_t SLU_DisposeFile(SLU_H slu) {
  // Unlike the other calls, an error from Enter doesn't stop this one: the chunk file is still
  // erased and the error is returned afterwards.
  const int32_t e = Enter("SLU_DisposeFile", "%p", (void*)slu);
  if (!FindChunkFile(slu)) return e ? e : kHostErrParam;
  H().chunkFiles.erase(slu);
  return e;
}

int32_t SLU_BeginChunkWrite(SLU_H slu, uint32_t id, int32_t, uint32_t form, SLU_Chunk* chunk) {
  if (int32_t e = Enter("SLU_BeginChunkWrite", "0x%08X, 0x%08X", id, form)) return e;
  ChunkFile* c = FindChunkFile(slu);
  if (!c || !chunk) return kHostErrParam;
  MemoryFile& f = *c->file;
  std::vector<uint8_t> head;
  PutBE(head, 0, id);
  PutBE(head, 4, 0);
  if (form) PutBE(head, 8, form);
  // Remembers where the length field lies, four bytes past the id, so that SLU_EndChunkWrite can
  // patch it. Nested chunks stack up here and close innermost first.
  c->open.push_back(f.position + 4);
  Write(f, head.data(), head.size());
  *chunk = {id, form, 0, uint32_t(c->open.back() + 4)};
  return 0;
}

int32_t SLU_EndChunkWrite(SLU_H slu, SLU_Chunk* chunk) {
  if (int32_t e = Enter("SLU_EndChunkWrite", "%p", (void*)slu)) return e;
  ChunkFile* c = FindChunkFile(slu);
  if (!c || !chunk || c->open.empty()) return kHostErrParam;
  MemoryFile& f = *c->file;
  const size_t lengthAt = c->open.back();
  c->open.pop_back();
  // Measured from the byte after the length field, so a container's form counts. With a form and
  // one 3-byte atom, the body is 4 + 8 + 3 + 1 = 16 bytes.
  const uint32_t length = uint32_t(f.position - (lengthAt + 4));
  PutBE(f.bytes, lengthAt, length);
  // The pad comes after the length is taken: this chunk doesn't count it, but an enclosing chunk
  // does, because the position has moved.
  if (length & 1) Write(f, "", 1);
  chunk->length = length;
  return 0;
}

int32_t SLU_WriteAtom(SLU_H slu, uint32_t id, int32_t size, const void* data) {
  if (int32_t e = Enter("SLU_WriteAtom", "0x%08X, %d", id, size)) return e;
  ChunkFile* c = FindChunkFile(slu);
  if (!c || size < 0 || (size > 0 && !data)) return kHostErrParam;
  std::vector<uint8_t> head;
  PutBE(head, 0, id);
  PutBE(head, 4, uint32_t(size));
  Write(*c->file, head.data(), head.size());
  Write(*c->file, data, size_t(size));
  if (size & 1) Write(*c->file, "", 1);
  return 0;
}

// Looks forward from the file's position, within the parent (or the file), for a chunk with that
// id (and form, when one is given); leaves the position at its body (after a container's form).
int32_t SLU_Descend(SLU_H slu, uint32_t id, uint32_t form, const SLU_Chunk* parent, SLU_Chunk* chunk, int32_t) {
  if (int32_t e = Enter("SLU_Descend", "0x%08X, 0x%08X", id, form)) return e;
  ChunkFile* c = FindChunkFile(slu);
  if (!c || !chunk) return kHostErrParam;
  MemoryFile& f = *c->file;
  const size_t end = parent ? std::min(f.bytes.size(), size_t(parent->bodyStart) + parent->length) : f.bytes.size();
  size_t at = f.position;
  while (at + 8 <= end) {
    const uint32_t cid = GetBE(f.bytes, at), length = GetBE(f.bytes, at + 4);
    const size_t body = at + 8;
    // Written as a subtraction because body can't exceed end here; this also keeps the form read
    // below within bounds.
    if (length > end - body) return Damaged();
    const bool container = cid == FourCC("RIFX") || cid == FourCC("LIST");
    const uint32_t cform = container && length >= 4 ? GetBE(f.bytes, body) : 0;
    if (cid == id && (form == 0 || cform == form)) {
      *chunk = {cid, cform, length, uint32_t(body)};
      f.position = body + (container ? 4 : 0);
      return 0;
    }
    // Steps over the whole chunk, so containers that don't match are not searched inside. A 5-byte
    // body at 20 puts the next header at 26.
    at = body + length + (length & 1);
  }
  return kHostErrEndOfFile;
}

int32_t SLU_Ascend(SLU_H slu, SLU_Chunk* chunk) {
  if (int32_t e = Enter("SLU_Ascend", "0x%08X", chunk ? chunk->id : 0)) return e;
  ChunkFile* c = FindChunkFile(slu);
  if (!c || !chunk) return kHostErrParam;
  // Goes by the chunk's own record, wherever reading stopped inside it. The clamp keeps the
  // position within the file when a last odd body has no pad.
  c->file->position = std::min(c->file->bytes.size(), size_t(chunk->bodyStart) + chunk->length + (chunk->length & 1));
  return 0;
}

// One 'tdbs' atom: kind, dimensions, flags, key scale, record size, whether a constant is held,
// the key count, the constant, then per key its time, codes and value (little-endian).
int32_t TDB_WriteStream(TDB_StreamH handle, SLU_H slu) {
  if (int32_t e = Enter("TDB_WriteStream", "%p", (void*)handle)) return e;
  Stream* s = FindStream(handle);
  ChunkFile* c = FindChunkFile(slu);
  if (!s || !c || (s->value.kind != 1 && s->value.kind != 2)) return kHostErrParam;
  const StreamValue& v = s->value;
  std::vector<uint8_t> body;
  // Put takes its width from the field's type, so changing a type in StreamValue shifts the layout
  // that the reader's explicit Take types expect.
  Put(body, v.kind);
  Put(body, v.dimensions);
  Put(body, v.flags);
  Put(body, v.keyTimeScale);
  Put(body, v.recordSize);
  Put(body, uint16_t(v.holdsConstant));
  Put(body, uint32_t(v.keys.size()));
  Put(body, uint32_t(0));
  auto putValue = [&](const std::vector<uint8_t>& record, const double* value) {
    if (v.kind == 1) {
      std::vector<uint8_t> r = record;
      // Pads a short or empty record with zeros and cuts a long one, so every value fills exactly
      // the record size the reader counts on.
      r.resize(size_t(v.recordSize));
      body.insert(body.end(), r.begin(), r.end());
    } else {
      Put(body, value[0]);
      Put(body, value[1]);
    }
  };
  // Written even when no constant is held; the flag in the head tells the difference.
  putValue(v.constantRecord, v.constant);
  // Each key has 4 + 1 + 1 + 2 = 8 bytes ahead of its value, the 8 in the reader's size check.
  for (const KeyValue& k : v.keys) {
    Put(body, k.time);
    Put(body, k.inCode);
    Put(body, k.outCode);
    Put(body, uint16_t(0));
    putValue(k.record, k.value);
  }
  std::vector<uint8_t> head;
  PutBE(head, 0, kStreamChunk);
  PutBE(head, 4, uint32_t(body.size()));
  Write(*c->file, head.data(), head.size());
  Write(*c->file, body.data(), body.size());
  if (body.size() & 1) Write(*c->file, "", 1);
  return 0;
}

// The next chunk must be a stream; one whose kind, sizes, count or times its bytes do not hold
// is refused with kHostErrFormat and no stream is made.
int32_t TDB_ReadStream(SLU_H slu, int32_t, TDB_StreamH* out) {
  if (int32_t e = Enter("TDB_ReadStream", "%p", (void*)slu)) return e;
  ChunkFile* c = FindChunkFile(slu);
  if (!c || !out) return kHostErrParam;
  MemoryFile& f = *c->file;
  if (f.position + 8 > f.bytes.size()) return kHostErrEndOfFile;
  const uint32_t id = GetBE(f.bytes, f.position), length = GetBE(f.bytes, f.position + 4);
  const size_t body = f.position + 8;
  if (id != kStreamChunk || length < kStreamHead || length > f.bytes.size() - body) return Damaged();
  const uint8_t* p = f.bytes.data() + body;
  StreamValue v;
  v.kind = Take<int16_t>(p);
  v.dimensions = Take<int16_t>(p);
  v.flags = Take<uint32_t>(p);
  v.keyTimeScale = Take<uint32_t>(p);
  v.recordSize = Take<int16_t>(p);
  v.holdsConstant = Take<uint16_t>(p) != 0;
  const uint32_t count = Take<uint32_t>(p);
  Take<uint32_t>(p);
  const bool kindOk = (v.kind == 1 && v.dimensions == 1 && v.recordSize >= 4 && v.recordSize <= 4096) ||
                      (v.kind == 2 && v.dimensions == 2 && v.recordSize == 0);
  // The count limit keeps key indices within the int16 that the key calls use.
  if (!kindOk || v.keyTimeScale == 0 || count > uint32_t(INT16_MAX) || (v.flags & ~uint32_t(3)) != 0)
    return Damaged();
  const size_t valueBytes = ValueBytes(v.kind, v.recordSize);
  // Must match exactly, which is what lets the unchecked Take calls below stay in bounds. Three
  // point keys need 24 + 16 + 3 * (8 + 16) = 112 bytes.
  if (length != kStreamHead + valueBytes + size_t(count) * (8 + valueBytes)) return Damaged();
  auto takeValue = [&](std::vector<uint8_t>& record, double* value) {
    if (v.kind == 1) {
      record.assign(p, p + v.recordSize);
      p += v.recordSize;
      return true;
    }
    value[0] = Take<double>(p);
    value[1] = Take<double>(p);
    return std::isfinite(value[0]) && std::isfinite(value[1]);
  };
  if (!takeValue(v.constantRecord, v.constant)) return Damaged();
  if (v.kind == 2) v.constantRecord.clear();
  for (uint32_t i = 0; i < count; ++i) {
    KeyValue k;
    k.time = Take<int32_t>(p);
    k.inCode = Take<uint8_t>(p);
    k.outCode = Take<uint8_t>(p);
    Take<uint16_t>(p);
    // Key times must rise strictly, so duplicates are refused too; key insertion's binary search
    // relies on that order.
    if (!takeValue(k.record, k.value) || (i > 0 && k.time <= v.keys.back().time)) return Damaged();
    v.keys.push_back(std::move(k));
  }
  if ((v.flags & StreamConstant) && !v.keys.empty()) return Damaged();
  // Moved once all checks have passed, so a refused chunk leaves the position at its header.
  f.position = body + length + (length & 1);
  *out = NewStream(v, nullptr, Owner::Module)->handle();
  return 0;
}

}  // extern "C"
