// SPDX-License-Identifier: MIT
// The tracker's chunk of a settings file: a 'LIST' of form 'Lpnt' holding the 60-byte 'lpdt'
// settings atom and the six streams (region, then points 0 to 4).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tracker_model.h"

namespace orv::latchpoint {
namespace {

// Packs the model's settings and streams into a chunk and takes them back from one. Writing and
// reading follow the same order, and the atom's layout is fixed by byte offsets rather than by a
// struct, so padding cannot change it. Reading decodes the atom, checks version and ranges, looks
// up the target, then reads and checks the streams before it assigns to the model. The handles
// read belong to this code until the model takes them in place of its own; on a refusal or a size
// mismatch they are disposed here.
constexpr int32_t kMaxCoordinate = 16384;  // pixels either way of a sane track point

// The decoded form only; its memory layout is never written to a file. A new field needs an offset
// in both Decode and BuildSettingsAtom.
struct Atom {
  int16_t major, minor;
  int32_t layerId;
  TDB_TimeRecord frameDuration;
  uint8_t applyToEffectPoint, trackFields, blurBeforeMatch, trackObscured;
  int16_t effectPointStream, blurRadius, subpixelShift, tolerance;
  int32_t trackType;
  int16_t layerWidth, layerHeight;
  int32_t reservedWords[6];
};

// Copying bytes allows any offset, whatever the alignment of V, and keeps the machine's own byte
// order. The caller keeps at + sizeof(V) within the buffer.
template <class V>
void Put(uint8_t* out, size_t at, V v) {
  std::memcpy(out + at, &v, sizeof v);
}
template <class V>
V Get(const uint8_t* in, size_t at) {
  V v;
  std::memcpy(&v, in + at, sizeof v);
  return v;
}

// Mirrors BuildSettingsAtom offset for offset and needs kAtomSize readable bytes. It judges
// nothing; the version test and AtomSound do that afterwards.
Atom Decode(const uint8_t* b) {
  Atom a{};
  a.major = Get<int16_t>(b, 0);
  a.minor = Get<int16_t>(b, 2);
  a.layerId = Get<int32_t>(b, 4);
  a.frameDuration = {Get<int32_t>(b, 8), Get<uint32_t>(b, 12)};
  a.applyToEffectPoint = b[16];
  a.trackFields = b[17];
  a.blurBeforeMatch = b[18];
  a.trackObscured = b[19];
  a.effectPointStream = Get<int16_t>(b, 20);
  a.blurRadius = Get<int16_t>(b, 22);
  a.subpixelShift = Get<int16_t>(b, 24);
  a.tolerance = Get<int16_t>(b, 26);
  a.trackType = Get<int32_t>(b, 28);
  a.layerWidth = Get<int16_t>(b, 32);
  a.layerHeight = Get<int16_t>(b, 34);
  // Six words from byte 36 to byte 59 fill the atom up to its 60 bytes.
  for (int i = 0; i < 6; ++i) a.reservedWords[i] = Get<int32_t>(b, 36 + 4 * size_t(i));
  return a;
}

// Settings that a run can live with: a forward frame step, sub-pixel steps of at least 1/256,
// a blur radius the matcher's worlds can hold.
bool AtomSound(const Atom& a) {
  // The blur radius has to be within 1 to 99 even when blurring is switched off, since it is
  // stored in the model either way.
  return a.frameDuration.timeValue > 0 && a.frameDuration.timeScale > 0 && a.subpixelShift >= 0 &&
         a.subpixelShift <= 8 && a.blurRadius >= 1 && a.blurRadius <= 99;
}

// The limits are inclusive and in 16.16 form: 16384 * 65536 is 2^30, which still fits an int32.
bool CoordinateSound(Fixed v) { return v >= -kMaxCoordinate * 65536 && v <= kMaxCoordinate * 65536; }

bool RecordSound(const TrackRecord& r) {
  for (const TrackPoint& p : r.point) {
    // Edges 0 and 2, and 1 and 3, have to be in order; equal edges pass, so an empty rectangle is
    // accepted.
    for (const Fixed* rect : {p.featureRect, p.searchRect})
      if (rect[0] > rect[2] || rect[1] > rect[3]) return false;
    for (Fixed v : {p.featureRect[0], p.featureRect[1], p.featureRect[2], p.featureRect[3], p.searchRect[0],
                    p.searchRect[1], p.searchRect[2], p.searchRect[3], p.attachOffset[0], p.attachOffset[1]})
      if (!CoordinateSound(v)) return false;
    // NaN and the infinities are refused here, because NaN would pass unnoticed through ordinary
    // range comparisons.
    if (!std::isfinite(p.confidence)) return false;
  }
  return true;
}

// The region stream holds whole track records, the point streams points; every record in order.
int32_t CheckStreams(TDB_StreamH streams[6]) {
  const StreamHeader& region = **streams[0];
  // The size has to match exactly before a key is fetched, because the loop below reads the keys
  // into a local TrackRecord.
  if (region.streamKind != 1 || region.valueSize != int16_t(sizeof(TrackRecord))) return kErrSettingsFile;
  for (int i = 1; i < 6; ++i)
    if ((*streams[i])->streamKind != 2 || (*streams[i])->dimensionCount != 2) return kErrSettingsFile;
  const int32_t keys = KeyCount(streams[0]);
  TrackRecord r;
  for (int32_t k = 0; k < keys; ++k) {
    if (int32_t err = TDB_GetKey(streams[0], int16_t(k), &r, 0, 0)) return err;
    if (!RecordSound(r)) return kErrSettingsFile;
  }
  // A region stream without keys can still carry a record as its constant value. That record is
  // read at time 0 and held to the same rules as the keyed ones.
  if (keys == 0 && (region.streamFlags & StreamConstant) && region.constantValue != int32_t(0x80000000u)) {
    const TDB_TimeRecord zero{0, 1};
    if (int32_t err = TDB_GetValue(streams[0], &zero, 0, 0, &r, nullptr)) return err;
    if (!RecordSound(r)) return kErrSettingsFile;
  }
  return 0;
}

// Skips null slots, so it also works when reading stopped part way; the array has to start out
// zeroed.
void DisposeAll(TDB_StreamH streams[6]) {
  for (int i = 0; i < 6; ++i)
    if (streams[i]) TDB_DisposeStream(streams[i]);
}

}  // namespace

void BuildSettingsAtom(const TrackerModel* m, uint8_t out[kAtomSize]) {
  const TrackerSettings& s = m->settings;
  std::memset(out, 0, kAtomSize);
  // Major version 1, minor 0. The reader refuses another major version, while a different minor
  // one is accepted.
  Put<int16_t>(out, 0, 1);
  Put<int16_t>(out, 2, 0);
  // Without a target the id is 0, which names no layer (ids start at 1).
  Put<int32_t>(out, 4, s.targetLayer ? (*s.targetLayer)->layerId : 0);
  Put<int32_t>(out, 8, s.frameDuration.timeValue);
  Put<uint32_t>(out, 12, s.frameDuration.timeScale);
  out[16] = s.applyToEffectPoint;
  out[17] = s.trackFields;
  out[18] = s.blurBeforeMatch;
  out[19] = s.trackObscured;
  Put<int16_t>(out, 20, s.effectPointStream);
  Put<int16_t>(out, 22, s.blurRadius);
  Put<int16_t>(out, 24, s.subpixelShift);
  Put<int16_t>(out, 26, s.tolerance);
  Put<int32_t>(out, 28, m->trackType);
  Put<int16_t>(out, 32, m->layerWidth);
  Put<int16_t>(out, 34, m->layerHeight);
  for (int i = 0; i < 6; ++i) Put<int32_t>(out, 36 + 4 * size_t(i), s.reservedWords[i]);
}

// The order of atom, region stream and points 0 to 4 is what the reader relies on. The first
// failure skips the remaining steps and is returned.
int32_t WriteSettingsChunk(TrackerModel* m, SLU_H slu) {
  uint8_t atom[kAtomSize];
  BuildSettingsAtom(m, atom);
  SLU_Chunk chunk{};
  int32_t err = SLU_BeginChunkWrite(slu, kList, 0, kLpntForm, &chunk);
  if (err == 0) err = SLU_WriteAtom(slu, kLpdt, kAtomSize, atom);
  if (err == 0) err = TDB_WriteStream(m->regionStream, slu);
  for (int i = 0; i < 5 && err == 0; ++i) err = TDB_WriteStream(m->pointStreams[i], slu);
  if (err == 0) err = SLU_EndChunkWrite(slu, &chunk);
  return err;
}

// Everything is read and checked before anything is taken, so a refused file changes nothing.
int32_t ReadSettingsChunk(TrackerModel* m, SLU_H slu, const SLU_Chunk* parent) {
  SLU_Chunk list{}, atomChunk{};
  // Without a parent the list is entered here and left again below; with one, the caller has
  // already entered it and leaves it itself. The comparison of parent with &list further down
  // tells the two cases apart.
  if (!parent) {
    if (int32_t err = SLU_Descend(slu, kList, kLpntForm, nullptr, &list, 0)) return err;
    parent = &list;
  }
  if (int32_t err = SLU_Descend(slu, kLpdt, 0, parent, &atomChunk, 0)) return err;
  uint8_t bytes[kAtomSize] = {};
  // A shorter atom is accepted, and the fields it lacks stay zero: 36 bytes give six zero reserved
  // words. Of a longer one only the first 60 bytes are read.
  const int32_t count = atomChunk.length < uint32_t(kAtomSize) ? int32_t(atomChunk.length) : kAtomSize;
  if (int32_t err = FILE_NRead((*slu)->file, count, bytes)) return err;
  // The result is held back so that a wrong version is reported as such first.
  const int32_t ascend = SLU_Ascend(slu, &atomChunk);
  const Atom atom = Decode(bytes);
  if (atom.major != 1) {
    Up_G_err_buf[0] = 0;
    std::snprintf(Up_G_buffer, sizeof Up_G_buffer, STR_BallStringLookup(Module().ball, StrWrongVersion), atom.major,
                  atom.minor);
    Up_ReportError(int32_t(kModuleCode), 8);
    return kErrWrongVersion;
  }
  if (ascend != 0) return ascend;
  if (!AtomSound(atom)) return kErrSettingsFile;

  uint8_t effectOk = 0, layerFound = 0;
  BEE_LayerH target = nullptr;
  // Only the kind of target the file names is looked up. A target that is not found is no error:
  // both flags then stay 0 and loading goes on.
  if (atom.applyToEffectPoint) {
    if (int32_t err = CheckEffectPoint(m, atom.effectPointStream, &effectOk)) return err;
  } else if (int32_t err = FindLayerById(m, atom.layerId, &target, &layerFound)) {
    return err;
  }

  TDB_StreamH streams[6] = {};
  int32_t err = 0;
  for (int i = 0; i < 6 && err == 0; ++i) err = TDB_ReadStream(slu, 0, &streams[i]);
  if (err == 0) err = CheckStreams(streams);
  // Leaving the list can fail too, so it is done while the file can still be refused.
  if (err == 0 && parent == &list) err = SLU_Ascend(slu, &list);
  if (err != 0) {
    DisposeAll(streams);
    return err;
  }

  // The checks are over, and from here on the model changes.
  TrackerSettings& s = m->settings;
  s.frameDuration = atom.frameDuration;
  s.trackFields = atom.trackFields;
  s.blurBeforeMatch = atom.blurBeforeMatch;
  s.blurRadius = atom.blurRadius;
  s.subpixelShift = atom.subpixelShift;
  s.trackObscured = atom.trackObscured;
  s.tolerance = atom.tolerance;
  std::memcpy(s.reservedWords, atom.reservedWords, sizeof s.reservedWords);
  // When neither target was found, the model keeps the one it has, while the other settings still
  // come from the file.
  if (effectOk) {
    s.applyToEffectPoint = 1;
    s.effectPointStream = atom.effectPointStream;
  } else if (layerFound) {
    s.applyToEffectPoint = 0;
    s.targetLayer = target;
  }
  SetTrackType(m, atom.trackType);
  // Tracks made on a layer of another size are not taken: a file from a 640 by 480 layer loaded
  // for a 320 by 240 one gives its settings only. The user gets a message, and the result is still
  // 0.
  if (atom.layerWidth != m->layerWidth || atom.layerHeight != m->layerHeight) {
    Up_ReportErrString(int32_t(kModuleCode), 4, STR_BallStringLookup(Module().ball, StrSizeMismatch));
    DisposeAll(streams);
    return 0;
  }
  // Same order as in the file: region first, then points 0 to 4.
  TDB_StreamH* mine[6] = {&m->regionStream, &m->pointStreams[0], &m->pointStreams[1], &m->pointStreams[2],
                          &m->pointStreams[3], &m->pointStreams[4]};
  for (int i = 0; i < 6; ++i) {
    // A failed disposal does not stop the exchange, so the model never ends up with a mix of old
    // and new streams; the first error is returned at the end.
    const int32_t e = TDB_DisposeStream(*mine[i]);
    if (err == 0) err = e;
    *mine[i] = streams[i];
  }
  return err;
}

}  // namespace orv::latchpoint
