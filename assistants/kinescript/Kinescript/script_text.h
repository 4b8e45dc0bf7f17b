// SPDX-License-Identifier: MIT
// The storage every part of the expression language shares: text buffers, the string table, the
// symbol table, values and their types. Everything here is made afresh for each run.
#pragma once

#include <cstdint>
#include <new>

#include "host_api_script.h"

namespace orv::kinescript {

using namespace orv::gp;

// Error codes of the language objects (host errors pass through unchanged).
enum : int32_t { kErrNone = 0, kErrBuffer = 1, kErrMemory = 4 };
constexpr uint32_t kOwner = 52;
constexpr int32_t kReportCode = 52;

/// Base of every language object: made zero-filled by the host, disposed through Dispose.
struct ScriptObject {
  virtual ~ScriptObject() = default;
  virtual bool IsBaseClass() const { return false; }
  /// Releases what the object owns and frees it.
  virtual void Dispose();
};

/// Makes a T in a zero-filled host block; null when the host has no memory.
template <class T>
T* NewObject() {
  void* p = U_AllocatePtrClear(kOwner, "CObj", int32_t(sizeof(T)));
  return p ? new (p) T() : nullptr;
}

void DisposeObject(ScriptObject* o);  // null is ignored

/// A text buffer over bytes it does not own: the program being scanned, or the messages written.
struct Buf : ScriptObject {
  int32_t line = 1;
  int32_t pos = 0;
  char* data = nullptr;
  int32_t size = 0;

  void Init(char* bytes, int32_t capacity);
  int32_t GetChar(char* out);
  int32_t PushBack(char c);
  int32_t AddChar(char c);
  /// Appends s whole, or nothing (answering 1) when it does not fit.
  int32_t PrintStr(const char* s);
  /// printf into the buffer through PrintStr.
  int32_t Printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

 private:
  /// Whether the byte at `at` ends a line (the count `line` keeps).
  bool EndsLine(int32_t at) const;
};

/// Segmented store of NUL-terminated strings named by their absolute offset.
struct StringTable : ScriptObject {
  char** segments = nullptr;
  int32_t maxSegments = 0;
  int32_t segmentSize = 0;
  int32_t mark = 0;
  int32_t top = 0;
  int32_t segmentCount = 0;

  int32_t Init(int32_t maxSegs, int32_t segSize);
  int32_t AddSegment(int32_t i);
  int32_t AppendChar(char c);
  int32_t AppendString(const char* s);
  int32_t EndString();
  void ResetString();
  bool Equal(int32_t a, int32_t b) const;
  /// Copies the string at o into buffer (at most size - 1 bytes and a terminator).
  void CopyOut(int32_t o, char* buffer, int32_t size) const;
  void LowerCase(int32_t o);
  /// Drops the last byte of the string being built.
  void DropLast();
  /// The byte at offset o; 0 beyond top or where no segment is.
  char At(int32_t o) const;
  int32_t Length(int32_t o) const;
  void Dispose() override;

 private:
  char* Slot(int32_t o) const;
};

struct ValueType : ScriptObject {
  int32_t code = 0;
};
enum TypeCode : int32_t { kNone = 0, kInt = 1, kVector = 2, kProperty = 3, kError = 4, kAny = 5 };
const char* TypeName(int32_t code);

/// A PROPERTY value: one bound stream.
struct PropertyRef {
  TDB_StreamH layerStream;
  TDB_StreamH duplicate;
  BEE_LayerH layer;
  int16_t streamIndex;  // -1: the binding failed
  int16_t mode;         // 0 value, 1 velocity, 2 incoming tangent, 3 outgoing tangent
  int32_t channel;      // -1: every component
};
static_assert(sizeof(PropertyRef) == 20);

struct Value {
  union {
    int32_t i;
    double d[4];
    PropertyRef prop;
  };
  int32_t count;
};

struct Symbol : ScriptObject {
  int32_t tokenKind = 1;
  int32_t nameOffset = -1;
  int32_t isFunction = 0;
  int32_t scope = 0;
  ValueType* type = nullptr;
  Value value{};
  int32_t functionIndex = 0;

  void Init() {
    type = nullptr;
    value = Value{};
  }
};

struct HashEntry : ScriptObject {
  int32_t nameOffset = -1;
  Symbol* symbol = nullptr;
  HashEntry* next = nullptr;
  void Dispose() override;
};

struct HashTable : ScriptObject {
  HashEntry** buckets = nullptr;
  int32_t bucketCount = 0;
  StringTable* stringTable = nullptr;

  int32_t Init(StringTable* table, int32_t count);
  uint32_t Hash(int32_t o) const;
  int32_t Insert(int32_t nameOffset, Symbol* symbol, bool* found, int32_t scope, Symbol** out);
  Symbol* Lookup(int32_t nameOffset, int32_t minScope) const;
  /// The entry of exactly that scope, or null.
  Symbol* LookupScope(int32_t nameOffset, int32_t scope) const;
  void Dispose() override;
};

/// Finds or makes the scope-0 symbol of a name (stored in lower case).
int32_t Declare(StringTable* strings, HashTable* hash, const char* name, Symbol** out);

}  // namespace orv::kinescript
