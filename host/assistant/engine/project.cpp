// SPDX-License-Identifier: MIT
// The engine's project: loading it from its value form, reading it back, and the before-images
// that undo restores.
#include <algorithm>
#include <set>
#include <stdexcept>

#include "classlib/dialog_runtime.h"
#include "classlib/window_host.h"
#include "host_api_curves.h"
#include "host_state.h"

namespace orv::host::assist {
namespace {

// Turns a project value into live compositions, layers, streams and selections, and back again.
// LoadProject runs Check before it removes anything, so a bad project throws while the current one
// stays whole; Check returns the path and reason of the first problem, or an empty text. The maps
// in HostState own compositions and layers, while compOrder and each composition's layer list hold
// plain pointers in project order. ProjectOf walks these to rebuild the value, and
// RestoreStreamsAndSelection puts parts of such a value back into the existing objects.
std::string Check(const ProjectValue& p) {
  for (size_t c = 0; c < p.comps.size(); ++c) {
    const CompValue& comp = p.comps[c];
    const std::string at = "compositions[" + std::to_string(c) + "]";
    // LoadProject divides by the time value for the frame rate, and frame stepping divides by it
    // as well.
    if (comp.frameDuration.timeValue <= 0 || comp.frameDuration.timeScale == 0)
      return at + ".frameDuration: must be a positive time";
    if (comp.duration.timeValue < 0 || comp.duration.timeScale == 0) return at + ".duration: must not be negative";
    if (comp.width <= 0 || comp.height <= 0) return at + ": width and height must be positive";
    if (comp.resolution[0] < 1 || comp.resolution[1] < 1) return at + ".resolution: divisors must be at least 1";
    // An empty work area is allowed. The ends are compared by cross-multiplying in 64 bits, so
    // differing scales need no rounding: 1/2 to 2/3 compares 3 with 4 and passes, and equal ends
    // pass too.
    if (!comp.workArea.empty() &&
        (comp.workArea.size() != 2 || comp.workArea[0].timeScale == 0 || comp.workArea[1].timeScale == 0 ||
         comp.workArea[0].timeValue < 0 ||
         int64_t{comp.workArea[0].timeValue} * comp.workArea[1].timeScale >
             int64_t{comp.workArea[1].timeValue} * comp.workArea[0].timeScale))
      return at + ".workArea: expected a start from 0 and an end not before it";
    for (size_t l = 0; l < comp.layers.size(); ++l) {
      const LayerValue& layer = comp.layers[l];
      const std::string la = at + ".layers[" + std::to_string(l) + "]";
      if (layer.offset.timeScale == 0) return la + ".offset: the scale must not be 0";
      // A negative numerator is a reversed layer and is allowed; 0 is not, because
      // BEE_CompToLayerDuration divides by it.
      if (layer.stretch.num == 0 || layer.stretch.den <= 0)
        return la + ".stretch: needs a non-zero numerator and a positive denominator";
      // The negated comparison also turns away a rate that is not a number.
      if (layer.source.width < 0 || layer.source.height < 0 || !(layer.source.fps >= 0))
        return la + ".source: size and rate must not be negative";
      // Frames are optional. Comes after the sign check above, so the casts to size_t see no
      // negative size; each pixel takes 4 bytes.
      if (layer.source.frames)
        for (const SourceFrame& f : *layer.source.frames)
          if (f.width != layer.source.width || f.height != layer.source.height ||
              f.argb.size() != size_t(f.width) * size_t(f.height) * 4)
            return la + ".source: every frame must have the source's size";
      for (size_t e = 0; e < layer.effects.size(); ++e)
        if (FindInstalled(layer.effects[e].matchName) < 0)
          return la + ".effects[" + std::to_string(e) + "].match: " + MissingEffectText(layer.effects[e].matchName);
      // Streams are kept by index within a layer, so a repeated index would make two values
      // compete for one place.
      std::set<int16_t> seen;
      for (size_t s = 0; s < layer.streams.size(); ++s) {
        const StreamValue& st = layer.streams[s];
        const std::string sa = la + ".streams[" + std::to_string(s) + "]";
        if (st.index < 0 || !seen.insert(st.index).second) return sa + ".index: negative or repeated";
        if (st.dimensions < 1 || st.dimensions > 4) return sa + ".dimensions: must be 1 to 4";
        if (st.keyTimeScale == 0) return sa + ".keyTimeScale: must be positive";
        // Keeps every key index within int16, the type that handles and selections use for it.
        if (st.keys.size() > size_t(INT16_MAX)) return sa + ".keys: too many keys";
        if (bool(st.flags & gp::StreamConstant) != st.keys.empty())
          return sa + ": a stream is constant exactly when it has no keys";
        // Strict order matters: insertion searches the keys by time, and the curve code divides by
        // the gap between neighbours.
        for (size_t k = 1; k < st.keys.size(); ++k)
          if (st.keys[k].time <= st.keys[k - 1].time)
            return sa + ".keys[" + std::to_string(k) + "].time: key times must increase";
      }
    }
    for (size_t i = 0; i < comp.selection.size(); ++i) {
      const SelectedKeys& sel = comp.selection[i];
      const std::string sa = at + ".selection[" + std::to_string(i) + "]";
      // Has to come before the lookup below, which indexes the layers with this value.
      if (sel.layer < 0 || size_t(sel.layer) >= comp.layers.size()) return sa + ".layer: no such layer";
      const StreamValue* stream = nullptr;
      for (const StreamValue& st : comp.layers[size_t(sel.layer)].streams)
        if (st.index == sel.stream) stream = &st;
      if (!stream) return sa + ".stream: the layer has no such stream";
      // Strictly increasing indices also rule out duplicates.
      for (size_t k = 0; k < sel.keys.size(); ++k)
        if (sel.keys[k] < 0 || size_t(sel.keys[k]) >= stream->keys.size() || (k > 0 && sel.keys[k] <= sel.keys[k - 1]))
          return sa + ".keys[" + std::to_string(k) + "]: key indices must exist and increase";
    }
  }
  // Named as the project file has them.
  if (p.activeComp < -1 || p.activeComp >= int32_t(p.comps.size())) return "active.composition: no such composition";
  // The composition is tested before it is used as an index; its upper bound was settled just
  // above. A layer of -1 means none and needs no composition.
  if (p.activeLayer != -1 && (p.activeComp < 0 || p.activeLayer < 0 ||
                              p.activeLayer >= int32_t(p.comps[size_t(p.activeComp)].layers.size())))
    return "active.layer: no such layer in the active composition";
  return "";
}

// What a layer's stream 0 to 9 is when the project does not give it: constant at its default.
StreamValue ImplicitStream(int16_t index, uint32_t keyTimeScale) {
  // The index must be 0 to 9, as it goes straight into both tables.
  static const char* const kNames[10] = {"Markers", "Switches", "Anchor Point", "Position", "Scale",
                                         "Rotation", "Opacity", "Audio Levels", "Mask", "Time Remap"};
  static const int16_t kDimensions[10] = {1, 1, 2, 2, 2, 1, 1, 2, 1, 1};
  StreamValue v;
  v.index = index;
  v.name = kNames[index];
  v.dimensions = kDimensions[index];
  v.keyTimeScale = keyTimeScale;
  v.flags = gp::StreamConstant | (index == kPositionStream ? gp::StreamSpatial : 0);
  if (index == kScaleStream) v.constant[0] = v.constant[1] = 1;  // 100 %
  // Stream 6 counts in percent directly, unlike scale, where 1 stands for 100 %.
  if (index == 6) v.constant[0] = 100;
  return v;
}

// Replaces all of a layer's streams. The old ones are disposed of, so their handles must not be
// used afterwards.
void SetLayerStreams(Layer* layer, std::vector<StreamValue> streams) {
  for (auto& [index, stream] : layer->streams) DisposeStream(stream);
  const auto position = std::find_if(streams.begin(), streams.end(),
                                     [](const StreamValue& s) { return s.index == kPositionStream; });
  // Streams made later by default take the position stream's time scale, or 600 when the project
  // gives no position.
  layer->streams.Reset(layer, position != streams.end() ? position->keyTimeScale : 600);
  for (StreamValue& value : streams) {
    // Read before the value is moved away on the next line.
    const int16_t index = value.index;
    layer->streams.Put(index, NewStream(std::move(value), layer, Owner::Host));
  }
  // The record holds handles of its own, and the old ones were disposed of above, so both are
  // refreshed once the new streams are in place.
  layer->record.positionStream = layer->streams[kPositionStream]->handle();
  layer->record.optionalStream = layer->streams[9]->handle();
}

// Streams the project gave are kept even when they equal the default. One made on demand is kept
// only once it differs, so merely looking at a stream does not add it to the saved project.
bool SavedStream(const Stream& s) {
  return !s.implicit || !(s.value == ImplicitStream(s.value.index, s.value.keyTimeScale));
}

// Layer indices are used unchecked, so the value must fit the composition and its layers must
// already be in place. An empty selection is stored as null, not as an empty list.
void SetSelectionValue(Comp* comp, const std::vector<SelectedKeys>& selection) {
  std::vector<SelectionItem> items;
  for (const SelectedKeys& s : selection) items.push_back({comp->layers[size_t(s.layer)], s.stream, s.keys});
  SetCompSelection(comp, selection.empty() ? nullptr : BuildSelection(items, Owner::Host));
}

// Takes down the project from the inside out: lists, streams and effects go while their layer
// still exists, then the layer, then the composition.
void RemoveProject() {
  HostState& h = H();
  for (Comp* comp : h.compOrder) {
    SetCompSelection(comp, nullptr);
    if (List* layers = FindList(comp->record.layerList)) DisposeList(layers);
    for (Layer* layer : comp->layers) {
      for (auto& [index, stream] : layer->streams) DisposeStream(stream);
      layer->streams.clear();
      DropLayerEffects(layer);
      // The map owns the layer, so its pointer in comp->layers is dead from here on; the loop does
      // not touch it again.
      h.layers.erase(layer->handle());
    }
    h.comps.erase(comp->handle());
  }
  h.compOrder.clear();
  // These would otherwise point at objects just erased.
  h.activeComp = nullptr;
  h.activeLayer = nullptr;
  ResetCompWindows();
  h.undo.clear();  // no project, no history
  h.groupOpen = false;
}

}  // namespace

// Creates a default stream the first time it is wanted; an index already made is left alone. The
// implicit mark lets SavedStream leave it out while it is unchanged.
void LayerStreams::Make(int16_t index) const {
  if (!IsOwn(index) || made_.count(index)) return;
  Stream* stream = NewStream(ImplicitStream(index, implicitScale_), layer_, Owner::Host);
  stream->implicit = true;
  made_[index] = stream;
}

std::string ValidateProject(const ProjectValue& project) { return Check(project); }

// The installed effects (and the modules skipped), the pixel routines, whether calls are logged and
// whether undo states are kept are the host's set-up, not project state.
void ResetHost() {
  // Moved out first, because the assignment below replaces the whole state and would destroy them.
  std::vector<InstalledEffect> installed = std::move(H().installed);
  std::vector<SkippedModule> skipped = std::move(H().skippedModules);
  const PixelServices pixels = H().pixels;
  const bool logging = H().logging, keepUndoStates = H().keepUndoStates;
  H() = HostState();
  H().installed = std::move(installed);
  H().skippedModules = std::move(skipped);
  H().pixels = pixels;
  H().logging = logging;
  H().keepUndoStates = keepUndoStates;
  G_inCoDE = 0;
  orv::gp::qd.randSeed = 1;  // runs repeat from a fresh host
  ResetDialogRuntime();
  ResetCompWindows();
  ResetWindowState();
  gLastError = 0;
}

// Takes the project by value so that stream values can be moved, not copied, into the engine.
void LoadProject(ProjectValue project) {
  if (std::string problem = Check(project); !problem.empty()) throw std::invalid_argument(problem);
  RemoveProject();
  HostState& h = H();
  for (CompValue& cv : project.comps) {
    auto comp = std::make_unique<Comp>();
    comp->name = cv.name;
    comp->width = cv.width;
    comp->height = cv.height;
    comp->duration = cv.duration;
    comp->workArea = cv.workArea;
    // Taken before the composition is appended, so it equals its place in compOrder.
    comp->index = int32_t(h.compOrder.size());
    comp->record.itemKind = kItemComposition;
    comp->record.frameDuration = cv.frameDuration;
    comp->record.resolutionDivisors[0] = cv.resolution[0];
    comp->record.resolutionDivisors[1] = cv.resolution[1];
    // Frames per second in 16.16 fixed point, truncated. A frame of 1001/30000 s gives 1964115,
    // about 29.97 times 65536. The shift is done in 64 bits because 30000 << 16 is already close
    // to the int32 limit.
    comp->record.frameRate =
        int32_t((int64_t{cv.frameDuration.timeScale} << 16) / cv.frameDuration.timeValue);
    List* layerList = NewList(sizeof(BEE_LayerH), Owner::Host);
    comp->record.layerList = layerList->handle();
    for (LayerValue& lv : cv.layers) {
      auto layer = std::make_unique<Layer>();
      layer->name = lv.name;
      layer->offset = lv.offset;
      layer->stretch = lv.stretch;
      layer->inPoint = lv.inPoint;
      layer->outPoint = lv.outPoint;
      layer->comp = comp.get();
      layer->index = int32_t(comp->layers.size());
      layer->record.compItem = comp->handle();
      // RemoveProject does not reset this counter, so a layer of the next project does not repeat
      // an id from the last one.
      layer->record.layerId = h.nextLayerId++;
      layer->record.layerSwitches = lv.audioOn ? kLayerAudioOn : 0;
      // Empties lv.streams; nothing below may read it.
      SetLayerStreams(layer.get(), std::move(lv.streams));
      SetLayerSource(layer.get(), lv.source);
      SetLayerEffects(layer.get(), lv.effects);
      const BEE_LayerH handle = layer->handle();
      const auto* bytes = reinterpret_cast<const uint8_t*>(&handle);
      // List items are raw bytes, so the handle is appended byte by byte; Sync follows once all
      // layers are in.
      layerList->items.insert(layerList->items.end(), bytes, bytes + sizeof handle);
      comp->layers.push_back(layer.get());
      h.layers[handle] = std::move(layer);
    }
    layerList->Sync();
    // Kept because the owning pointer moves into the map before the selection is set.
    Comp* raw = comp.get();
    h.compOrder.push_back(raw);
    h.comps[raw->handle()] = std::move(comp);
    // Needs the finished layer list, since the selection names layers by index.
    SetSelectionValue(raw, cv.selection);
  }
  // Comes last because it looks both indices up in compOrder.
  SetActiveLayer(project.activeComp, project.activeLayer);
}

namespace {

// The project in value form; `take` moves the streams' values out of the engine instead of
// copying them, for a caller that drops the engine's project next.
ProjectValue ProjectOf(bool take) {
  const HostState& h = H();
  ProjectValue p;
  for (Comp* comp : h.compOrder) {
    CompValue cv;
    cv.name = comp->name;
    cv.width = comp->width;
    cv.height = comp->height;
    cv.frameDuration = comp->record.frameDuration;
    cv.duration = comp->duration;
    cv.resolution[0] = comp->record.resolutionDivisors[0];
    cv.resolution[1] = comp->record.resolutionDivisors[1];
    cv.workArea = comp->workArea;
    for (Layer* layer : comp->layers) {
      LayerValue lv{layer->name, layer->offset,         layer->stretch,  {},
                    layer->source, LayerEffects(layer), layer->inPoint, layer->outPoint};
      // With `take`, each stream is left with a moved-from value. SavedStream runs before the
      // move, as it compares that value.
      for (const auto& [index, stream] : layer->streams)
        if (SavedStream(*stream)) lv.streams.push_back(take ? std::move(stream->value) : stream->value);
      lv.audioOn = (layer->record.layerSwitches & kLayerAudioOn) != 0;
      cv.layers.push_back(std::move(lv));
    }
    // Reads only the selection lists, so it works even after the stream values have been moved
    // out.
    for (const SelectionItem& item : ReadSelection(FindList(comp->record.keySelection)))
      cv.selection.push_back({item.layer->index, item.stream, item.keys});
    p.comps.push_back(std::move(cv));
  }
  p.activeComp = h.activeComp ? h.activeComp->index : -1;
  p.activeLayer = h.activeLayer ? h.activeLayer->index : -1;
  return p;
}

}  // namespace

ProjectValue Snapshot() { return ProjectOf(false); }

ProjectValue SaveProject() { return Snapshot(); }

// The first step leaves the streams hollow, so the project must be removed at once; nothing may
// read the engine in between.
ProjectValue TakeProject() {
  ProjectValue project = ProjectOf(true);
  RemoveProject();
  return project;
}

// Matches compositions and layers by position and ignores any without a counterpart. Layers keep
// their handles, but their streams are replaced and get new ones. Values are copied, so the same
// project can be restored again.
void RestoreStreamsAndSelection(const ProjectValue& project) {
  HostState& h = H();
  for (size_t c = 0; c < h.compOrder.size() && c < project.comps.size(); ++c) {
    Comp* comp = h.compOrder[c];
    for (size_t l = 0; l < comp->layers.size() && l < project.comps[c].layers.size(); ++l) {
      SetLayerStreams(comp->layers[l], project.comps[c].layers[l].streams);
      SetLayerEffects(comp->layers[l], project.comps[c].layers[l].effects);
    }
    SetSelectionValue(comp, project.comps[c].selection);
  }
}

gp::BEE_ItemH CompHandle(int32_t comp) {
  const auto& order = H().compOrder;
  return comp >= 0 && size_t(comp) < order.size() ? order[size_t(comp)]->handle() : nullptr;
}

// Any index out of range, such as -1 for none, gives null.
gp::BEE_LayerH LayerHandle(int32_t comp, int32_t layer) {
  const auto& order = H().compOrder;
  if (comp < 0 || size_t(comp) >= order.size()) return nullptr;
  const auto& layers = order[size_t(comp)]->layers;
  return layer >= 0 && size_t(layer) < layers.size() ? layers[size_t(layer)]->handle() : nullptr;
}

void SetActiveLayer(int32_t comp, int32_t layer) {
  HostState& h = H();
  // An index out of range clears the active composition.
  h.activeComp = comp >= 0 && size_t(comp) < h.compOrder.size() ? h.compOrder[size_t(comp)] : nullptr;
  h.activeLayer = FindLayer(LayerHandle(comp, layer));
}

}  // namespace orv::host::assist
