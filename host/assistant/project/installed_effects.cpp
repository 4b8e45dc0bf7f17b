// SPDX-License-Identifier: MIT
// Installed effects (numbered from 1 in the order the host was given them), the effects applied
// to layers (the parade list and parameter sequences) and BEE_CmdApplyEffect.
#include <cstdio>
#include <cstring>

#include "host_api_tracker.h"
#include "host_state.h"

namespace orv::host::assist {
namespace {

// Compares handles without reading through the one given; null when no layer's parade has it.
Layer* ParadeOwner(const void* parade) {
  for (auto& [handle, layer] : H().layers)
    if (layer->parade && layer->parade->handle() == parade) return layer.get();
  return nullptr;
}

// A sequence handle is the address of seqMaster inside the AppliedEffect. The effects are held by
// pointer, so the address stays good as more are added.
AppliedEffect* FindSeq(const void* seq) {
  for (auto& [handle, layer] : H().layers)
    for (auto& e : layer->effects)
      if (static_cast<const void*>(&e->seqMaster) == seq) return e.get();
  return nullptr;
}

// The parade is a copy of layer->effects in list form, so it must be rebuilt after a change to
// them. layer->parade has to exist already.
void RebuildParade(Layer* layer) {
  List* parade = layer->parade;
  parade->items.clear();
  for (auto& e : layer->effects) {
    const EffectParadeEntry entry{&e->master, 0};
    const auto* bytes = reinterpret_cast<const uint8_t*>(&entry);
    parade->items.insert(parade->items.end(), bytes, bytes + sizeof entry);
  }
  parade->Sync();
  layer->record.effectParade = parade->handle();
}

// installed counts from 0, the record's number from 1. paramCount includes the layer parameter.
// The parade is left alone, so a caller can add several effects and rebuild once.
AppliedEffect* Append(Layer* layer, int32_t installed) {
  auto e = std::make_unique<AppliedEffect>();
  e->installed = installed;
  e->matchName = H().installed[size_t(installed)].matchName;
  e->record.installedNumber = int16_t(installed + 1);
  e->seq.paramCount = int32_t(H().installed[size_t(installed)].params.size());
  layer->effects.push_back(std::move(e));
  return layer->effects.back().get();
}

}  // namespace

StreamValue DefaultParamStream(const InstalledParam& param, int16_t index, uint32_t keyTimeScale,
                               const SourceValue& source) {
  StreamValue v;
  v.index = index;
  v.name = param.name;
  v.dimensions = param.dimensions;
  v.flags = StreamConstant;
  v.keyTimeScale = keyTimeScale;
  std::memcpy(v.constant, param.defaultValue, sizeof v.constant);
  if (param.kind == orv::ParamPoint) {
    v.flags |= StreamSpatial;
    // Percent to source pixels: 50 at a width of 640 is 320. This overwrites the percent values
    // just copied.
    v.constant[0] = param.defaultValue[0] / 100 * source.width;
    v.constant[1] = param.defaultValue[1] / 100 * source.height;
  }
  return v;
}

// Applied effects refer to this list by position, so replacing it while layers have effects
// changes what those refer to unless the order is kept.
void SetInstalledEffects(std::vector<InstalledEffect> effects, std::vector<SkippedModule> skipped) {
  H().installed = std::move(effects);
  H().skippedModules = std::move(skipped);
}

const std::vector<InstalledEffect>& InstalledEffects() { return H().installed; }

std::string MissingEffectText(const std::string& matchName) {
  // A module that failed before its match name was read has an empty one, so an empty name must
  // not match it.
  for (const SkippedModule& m : H().skippedModules)
    if (!matchName.empty() && m.matchName == matchName)
      return "the effect \"" + matchName + "\" cannot be used: " + m.why;
  return "no installed effect \"" + matchName + "\"";
}

int32_t FindInstalled(const std::string& matchName) {
  const auto& all = H().installed;
  // Runs from the end, so of two effects with the same match name the later one wins: A, B, A
  // gives 2 for A.
  for (int32_t i = int32_t(all.size()) - 1; i >= 0; --i)
    if (all[size_t(i)].matchName == matchName) return i;
  return -1;
}

void DropLayerEffects(Layer* layer) {
  layer->effects.clear();
  if (layer->parade) DisposeList(layer->parade);
  layer->parade = nullptr;
  // The record's handle is cleared too, as it belonged to the list just disposed.
  layer->record.effectParade = nullptr;
}

// Replaces the layer's effects; those with no installed match are left out without a report. No
// streams are made here, unlike in BEE_CmdApplyEffect.
void SetLayerEffects(Layer* layer, const std::vector<EffectValue>& effects) {
  layer->effects.clear();
  if (!layer->parade) layer->parade = NewList(sizeof(EffectParadeEntry), Owner::Host);
  for (const EffectValue& v : effects)
    if (int32_t i = FindInstalled(v.matchName); i >= 0) Append(layer, i);
  RebuildParade(layer);
}

std::vector<EffectValue> LayerEffects(const Layer* layer) {
  std::vector<EffectValue> out;
  for (const auto& e : layer->effects) out.push_back({e->matchName});
  return out;
}

}  // namespace orv::host::assist

using namespace orv::host::assist;
using namespace orv;

extern "C" {

int32_t LIST_GetNumItems(LIST_H handle, int32_t* count) {
  if (int32_t e = Enter("LIST_GetNumItems", "%p", (void*)handle)) return e;
  List* list = FindList(handle);
  if (!list || !count) return kHostErrParam;
  *count = list->count();
  return 0;
}

int32_t LIST_Get4Item(LIST_H handle, int32_t index, int32_t* out) {
  if (int32_t e = Enter("LIST_Get4Item", "%p, %d", (void*)handle, index)) return e;
  List* list = FindList(handle);
  // The index counts from 0, and lists with items of another size, such as a parade, are refused.
  if (!list || !out || list->itemSize != 4 || index < 0 || index >= list->count()) return kHostErrParam;
  std::memcpy(out, list->at(index), 4);
  return 0;
}

int32_t FLT_InqNumPF(int32_t* count) {
  if (int32_t e = Enter("FLT_InqNumPF")) return e;
  if (!count) return kHostErrParam;
  *count = int32_t(H().installed.size());
  return 0;
}

int32_t FLT_InqPFInfo(int32_t number, FLT_SeqH sequence, FLT_PFInfo* out) {
  if (int32_t e = Enter("FLT_InqPFInfo", "%d, %p", number, (void*)sequence)) return e;
  // Number 0 asks for the effect behind the sequence; with any other number the sequence is
  // ignored.
  if (number == 0 && sequence) {
    const AppliedEffect* fx = FindSeq(sequence);
    if (!fx) return kHostErrParam;
    number = fx->installed + 1;
  }
  if (!out || number < 1 || number > int32_t(H().installed.size())) return kHostErrParam;
  const InstalledEffect& fx = H().installed[size_t(number - 1)];
  // Clears whatever is not set below; snprintf then cuts long names but keeps the closing zero.
  std::memset(out, 0, sizeof *out);
  std::snprintf(out->matchName, sizeof out->matchName, "%s", fx.matchName.c_str());
  std::snprintf(out->displayName, sizeof out->displayName, "%s", fx.displayName.c_str());
  std::snprintf(out->fileName, sizeof out->fileName, "%s", fx.fileName.c_str());
  return 0;
}

// effect counts from 0 in the parade's order, which is that of layer->effects. The handle is good
// until the layer's effects are replaced or dropped.
int32_t FLT_GetParadeSeq(LIST_H parade, int32_t effect, FLT_SeqH* out) {
  if (int32_t e = Enter("FLT_GetParadeSeq", "%p, %d", (void*)parade, effect)) return e;
  Layer* layer = ParadeOwner(parade);
  if (!layer || !out || effect < 0 || effect >= int32_t(layer->effects.size())) return kHostErrParam;
  *out = &layer->effects[size_t(effect)]->seqMaster;
  return 0;
}

int32_t FLT_SeqInqParamInfo(FLT_SeqH seq, int32_t param, int32_t, FLT_ParamInfo* out) {
  if (int32_t e = Enter("FLT_SeqInqParamInfo", "%p, %d", (void*)seq, param)) return e;
  AppliedEffect* fx = FindSeq(seq);
  if (!fx || !out) return kHostErrParam;
  const auto& params = H().installed[size_t(fx->installed)].params;
  // Parameter 0 is the layer parameter, so the last valid number is one below the count.
  if (param < 0 || param >= int32_t(params.size())) return kHostErrParam;
  std::memset(out, 0, sizeof *out);
  out->kind = params[size_t(param)].kind;
  std::snprintf(out->name, sizeof out->name, "%s", params[size_t(param)].name.c_str());
  return 0;
}

// The parameter's name, cut to 31 bytes and a zero.
int32_t FLT_SeqInqParamName(FLT_SeqH seq, int32_t param, char* name) {
  if (int32_t e = Enter("FLT_SeqInqParamName", "%p, %d", (void*)seq, param)) return e;
  AppliedEffect* fx = FindSeq(seq);
  if (!fx || !name) return kHostErrParam;
  const auto& params = H().installed[size_t(fx->installed)].params;
  if (param < 0 || param >= int32_t(params.size())) return kHostErrParam;
  std::snprintf(name, 32, "%s", params[size_t(param)].name.c_str());
  return 0;
}

// Appends an instance as the layer's last effect, one undoable edit: one constant stream per
// parameter after the layer parameter, at its default (a point's percent of the source's size,
// in source pixels).
int32_t BEE_CmdApplyEffect(BEE_LayerH handle, int16_t number) {
  if (int32_t e = Enter("BEE_CmdApplyEffect", "%p, %d", (void*)handle, number)) return e;
  Layer* layer = FindLayer(handle);
  if (!layer || number < 1 || number > int32_t(H().installed.size())) return kHostErrParam;
  const int32_t e = int32_t(layer->effects.size());
  // An effect has 64 stream numbers set aside and the highest must fit 16 bits: with 510 effects
  // present the top is 511 x 64 + 63 = 32767, which passes; with 511 present the call is refused.
  if ((e + 1) * 64 + 63 > INT16_MAX) return kHostErrParam;
  // Noted as a problem, but the edit goes on.
  if (!H().groupOpen) Problem("BEE_CmdApplyEffect outside an undo group");
  // The new streams share the position stream's key time scale; without that stream it is 600.
  const uint32_t scale = layer->record.positionStream ? (*layer->record.positionStream)->keyTimeScale : 600;
  const InstalledEffect& fx = H().installed[size_t(number - 1)];
  // Starts at 1, past the layer parameter. With one effect already there, parameter 3 becomes
  // stream 2 x 64 + 3 - 1 = 130.
  for (size_t p = 1; p < fx.params.size(); ++p) {
    const StreamValue v =
        DefaultParamStream(fx.params[p], int16_t((e + 1) * 64 + int32_t(p) - 1), scale, layer->source);
    layer->streams[v.index] = NewStream(v, layer, Owner::Host);
  }
  Append(layer, number - 1);
  RebuildParade(layer);
  return 0;
}

}  // extern "C"
