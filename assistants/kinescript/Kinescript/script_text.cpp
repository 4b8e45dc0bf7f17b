// SPDX-License-Identifier: MIT
// Text buffers, the segmented string table and the symbol table.
#include "script_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace orv::kinescript {

// Memory comes from U_AllocatePtrClear through NewObject, so the destructor is called by hand and
// the block goes back to the host; delete would not match. Overrides call this last, because the
// object is gone afterwards.
void ScriptObject::Dispose() {
  this->~ScriptObject();
  U_FreePtr(this);
}

void DisposeObject(ScriptObject* o) {
  if (o) o->Dispose();
}

const char* TypeName(int32_t code) {
  // Indexed by TypeCode; kAny (5) prints as ERROR, as do codes outside 0 to 5.
  static const char* const kNames[] = {"NONE", "INT", "VECTOR", "PROPERTY", "ERROR", "ERROR"};
  return code >= 0 && code <= 5 ? kNames[code] : "ERROR";
}

// ---- Buf

// Files written here end their lines in LF, typed text and the Macintosh's in CR: each of LF,
// CR LF and CR ends one line, the LF of a CR LF counting with its CR.
bool Buf::EndsLine(int32_t at) const {
  // Only the preceding byte is looked at, so the answer is the same whether the scan moves forward
  // or back. In "a\r\nb" the CR counts and the LF does not.
  return data[at] == '\r' || (data[at] == '\n' && (at == 0 || data[at - 1] != '\r'));
}

void Buf::Init(char* bytes, int32_t capacity) {
  data = bytes;
  size = capacity;
  line = 1;
  pos = 0;
}

// At the end *out becomes 0 and the answer is 1, with line and pos unchanged.
int32_t Buf::GetChar(char* out) {
  if (pos < size) {
    *out = data[pos++];
    if (EndsLine(pos - 1)) ++line;
    return 0;
  }
  *out = 0;
  Up_ReportErrString(kReportCode, 4, "Attempt to read past end of buffer.");
  return 1;
}

int32_t Buf::PushBack(char c) {
  if (pos == 0) {
    Up_ReportErrString(kReportCode, 4, "Buf::PushBack: Already at start of buffer.");
    return 1;
  }
  --pos;
  (void)c;  // the byte given back is the one read there
  // This tests the same byte GetChar tested, now at pos, so reading and pushing back leave line as
  // it was.
  if (EndsLine(pos) && line > 1) --line;
  return 0;
}

int32_t Buf::AddChar(char c) {
  if (pos < size) {
    data[pos++] = c;
    return 0;
  }
  Up_ReportErrString(kReportCode, 8, "Buf::AddChar: Attempt to write past end of buffer.");
  return 1;
}

int32_t Buf::PrintStr(const char* s) {
  const size_t n = std::strlen(s);
  // The sum is made in size_t so that a long string cannot overflow int32_t. An exact fit is
  // accepted, as no terminator is stored; pos alone tells the length.
  if (size_t(pos) + n > size_t(size)) {
    Up_ReportErrString(kReportCode, 8, "Buf::PrintStr: String larger than remaining space in buffer.");
    return 1;
  }
  std::memcpy(data + pos, s, n);
  pos += int32_t(n);
  return 0;
}

int32_t Buf::Printf(const char* fmt, ...) {
  char text[1100];
  va_list args;
  va_start(args, fmt);
  // Output longer than 1099 bytes is cut here, before PrintStr checks the room.
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  return PrintStr(text);
}

// ---- StringTable

int32_t StringTable::Init(int32_t maxSegs, int32_t segSize) {
  segments = static_cast<char**>(U_AllocatePtrClear(kOwner, "String table array", maxSegs * 4));
  if (!segments) return kErrMemory;
  maxSegments = maxSegs;
  segmentSize = segSize;
  segmentCount = 0;
  if (int32_t e = AddSegment(0)) return e;
  // mark is where the string being built starts and top is where its next byte goes; finished
  // strings lie below mark.
  mark = top = 0;
  return 0;
}

int32_t StringTable::AddSegment(int32_t i) {
  if (i < 0 || i >= maxSegments) return kErrMemory;
  // A segment stays once made, so coming back to it after ResetString costs nothing and its
  // pointers remain valid.
  if (segments[i]) return 0;
  segments[i] = static_cast<char*>(U_AllocatePtrClear(kOwner, "String table segment", segmentSize));
  if (!segments[i]) return kErrMemory;
  ++segmentCount;
  return 0;
}

char* StringTable::Slot(int32_t o) const {
  if (o < 0 || segmentSize <= 0) return nullptr;
  // With segments of 256 bytes, offset 600 is byte 88 of segment 2.
  const int32_t seg = o / segmentSize;
  if (seg >= maxSegments || !segments[seg]) return nullptr;
  return segments[seg] + o % segmentSize;
}

char StringTable::At(int32_t o) const {
  if (o > top) return 0;
  const char* p = Slot(o);
  return p ? *p : 0;
}

// Every store goes through Slot: a store beyond the last segment is refused with 4, never made.
int32_t StringTable::AppendChar(char c) {
  char* p = Slot(top);
  if (!p) return kErrMemory;
  *p = c;
  ++top;
  // The terminator needs a place too, so the next segment is made as soon as one fills. If that
  // fails, the byte just stored is taken back and the string stands as before the call.
  if (top % segmentSize == 0)
    if (int32_t e = AddSegment(top / segmentSize)) {
      --top;
      *p = 0;
      return e;
    }
  *Slot(top) = 0;
  return 0;
}

int32_t StringTable::AppendString(const char* s) {
  for (; *s; ++s)
    if (int32_t e = AppendChar(*s)) return e;
  return 0;
}

int32_t StringTable::EndString() {
  if (top + 1 >= maxSegments * segmentSize) return kErrMemory;
  // Steps over the terminator AppendChar already stored, which makes the string permanent and
  // starts an empty one behind it.
  ++top;
  mark = top;
  if (top % segmentSize == 0)
    if (int32_t e = AddSegment(top / segmentSize)) return e;
  if (char* p = Slot(top)) *p = 0;
  return 0;
}

void StringTable::DropLast() {
  // Stops at mark, so a finished string is never shortened.
  if (top <= mark) return;
  --top;
  if (char* p = Slot(top)) *p = 0;
}

void StringTable::ResetString() {
  top = mark;
  if (char* p = Slot(top)) *p = 0;
}

bool StringTable::Equal(int32_t a, int32_t b) const {
  for (;; ++a, ++b) {
    const char x = At(a), y = At(b);
    if (x != y) return false;
    if (x == 0) return true;
  }
}

void StringTable::CopyOut(int32_t o, char* buffer, int32_t size) const {
  if (size <= 0) return;
  int32_t i = 0;
  // With size 4, "scale" is copied as "sca" and a zero byte.
  for (; i < size - 1; ++i) {
    buffer[i] = At(o + i);
    if (!buffer[i]) return;
  }
  buffer[i] = 0;
}

int32_t StringTable::Length(int32_t o) const {
  int32_t n = 0;
  while (At(o + n)) ++n;
  return n;
}

void StringTable::LowerCase(int32_t o) {
  for (; o <= top; ++o) {
    char* p = Slot(o);
    if (!p || !*p) return;
    if (*p >= 'A' && *p <= 'Z') *p = char(*p - 'A' + 'a');
  }
}

void StringTable::Dispose() {
  if (segments) {
    for (int32_t i = 0; i < maxSegments; ++i) U_FreePtr(segments[i]);
    U_FreePtr(segments);
  }
  ScriptObject::Dispose();
}

// ---- HashTable

void HashEntry::Dispose() {
  // The entry owns its symbol, so a symbol accepted by Insert must not be disposed elsewhere.
  DisposeObject(symbol);
  ScriptObject::Dispose();
}

int32_t HashTable::Init(StringTable* table, int32_t count) {
  buckets = static_cast<HashEntry**>(U_AllocatePtrClear(kOwner, "Hash table", count * 4));
  if (!buckets) return kErrMemory;
  bucketCount = count;
  stringTable = table;
  return 0;
}

// Each byte is added after a shift by four; bits reaching the top four are folded back lower down
// and cleared, so the next shift loses none. "ab" gives 0x61 * 16 + 0x62 = 1650, which is bucket
// 50 of 100. bucketCount must not be zero.
uint32_t HashTable::Hash(int32_t o) const {
  uint32_t h = 0;
  for (char c; (c = stringTable->At(o)) != 0; ++o) {
    h = (h << 4) + uint32_t(int32_t(int8_t(c)));
    if (const uint32_t g = h & 0xF0000000u) {
      h ^= g >> 24;
      h ^= g;
    }
  }
  return h % uint32_t(bucketCount);
}

// When the name already exists in that scope, *out is the existing symbol and the one passed in
// still belongs to the caller. The same holds for ownership when memory runs out.
int32_t HashTable::Insert(int32_t nameOffset, Symbol* symbol, bool* found, int32_t scope, Symbol** out) {
  const uint32_t i = Hash(nameOffset);
  *found = false;
  for (HashEntry* e = buckets[i]; e; e = e->next)
    if (stringTable->Equal(e->nameOffset, nameOffset) && e->symbol->scope == scope) {
      *found = true;
      *out = e->symbol;
      return 0;
    }
  HashEntry* entry = NewObject<HashEntry>();
  if (!entry) return kErrMemory;
  entry->nameOffset = nameOffset;
  entry->symbol = symbol;
  symbol->scope = scope;
  // New entries go to the front of the chain, so Lookup meets the latest declaration of a name
  // first.
  entry->next = buckets[i];
  buckets[i] = entry;
  *out = symbol;
  return 0;
}

Symbol* HashTable::Lookup(int32_t nameOffset, int32_t minScope) const {
  for (HashEntry* e = buckets[Hash(nameOffset)]; e; e = e->next)
    if (stringTable->Equal(e->nameOffset, nameOffset) && e->symbol->scope >= minScope) return e->symbol;
  return nullptr;
}

Symbol* HashTable::LookupScope(int32_t nameOffset, int32_t scope) const {
  for (HashEntry* e = buckets[Hash(nameOffset)]; e; e = e->next)
    if (e->symbol->scope == scope && stringTable->Equal(e->nameOffset, nameOffset)) return e->symbol;
  return nullptr;
}

void HashTable::Dispose() {
  if (buckets) {
    for (int32_t i = 0; i < bucketCount; ++i)
      for (HashEntry* e = buckets[i]; e;) {
        // Read before Dispose, which frees the entry holding the link.
        HashEntry* next = e->next;
        e->Dispose();
        e = next;
      }
    U_FreePtr(buckets);
  }
  ScriptObject::Dispose();
}

// The string-table errors are passed on, never dropped.
int32_t Declare(StringTable* strings, HashTable* hash, const char* name, Symbol** out) {
  // Any unfinished string is discarded here, so this must not be called while another name is
  // being built.
  strings->ResetString();
  const int32_t s = strings->mark;
  if (int32_t e = strings->AppendString(name)) {
    strings->ResetString();
    return e;
  }
  // Must come before the lookup, since hashing and comparison both work on exact bytes.
  strings->LowerCase(s);
  if (Symbol* found = hash->Lookup(s, 0)) {
    *out = found;
    // The name is already stored, so the draft is dropped and its space reused.
    strings->ResetString();
    return 0;
  }
  Symbol* symbol = NewObject<Symbol>();
  if (!symbol) return kErrMemory;
  symbol->Init();
  bool found = false;
  if (int32_t e = hash->Insert(s, symbol, &found, 0, out)) {
    symbol->Dispose();
    return e;
  }
  // Only now is the name kept; without this the next ResetString would let other text overwrite
  // the bytes the entry refers to.
  if (int32_t e = strings->EndString()) return e;
  symbol->nameOffset = s;
  symbol->tokenKind = 1;
  return 0;
}

}  // namespace orv::kinescript
