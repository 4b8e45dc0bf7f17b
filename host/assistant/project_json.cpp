// SPDX-License-Identifier: MIT
#include "project_json.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace orv::host::assist {
namespace {

using nlohmann::json;

// A JSON value with the path that leads to it, for messages that say where.
struct Node {
  // Held by reference, so the parsed document must outlive each Node. A child refers into that
  // document and not into its parent Node, which is why chains through temporaries such as
  // sel[i]["layer"] work.
  const json& j;
  std::string path;

  [[noreturn]] void Fail(const std::string& what) const { throw ProjectError(path + ": " + what); }

  // A key present with the value null still counts, so "width": null goes on to Int and is refused
  // there rather than falling back to the default.
  bool Has(const char* key) const { return j.is_object() && j.contains(key); }
  // Used for required keys directly and for optional ones after Has. The child's path grows with
  // each step, giving for example project.compositions[0].width.
  Node operator[](const char* key) const {
    if (!j.is_object()) Fail("expected an object");
    if (!j.contains(key)) Fail(std::string("missing \"") + key + "\"");
    return {j.at(key), path + "." + key};
  }
  Node operator[](size_t i) const { return {j.at(i), path + "[" + std::to_string(i) + "]"}; }
  size_t Size() const {
    if (!j.is_array()) Fail("expected an array");
    return j.size();
  }
  // Both bounds are inclusive. The JSON type decides, not the value: 2.0 is parsed as a
  // floating-point number and is refused even though it is whole.
  int64_t Int(int64_t lo, int64_t hi) const {
    if (!j.is_number_integer()) Fail("expected an integer");
    // Values above INT64_MAX are clamped before the cast, so the range check sees a large number
    // and not a wrapped one. Cast directly, 18446744073709551615 would become -1, which the lower
    // bound of the active indices accepts.
    const int64_t v = j.is_number_unsigned() ? int64_t(std::min<uint64_t>(j.get<uint64_t>(), uint64_t(INT64_MAX)))
                                             : j.get<int64_t>();
    if (v < lo || v > hi) Fail("must be from " + std::to_string(lo) + " to " + std::to_string(hi));
    return v;
  }
  double Number() const {
    if (!j.is_number()) Fail("expected a number");
    return j.get<double>();
  }
  std::string Text() const {
    if (!j.is_string()) Fail("expected a string");
    return j.get<std::string>();
  }
  bool Bool() const {
    if (!j.is_boolean()) Fail("expected true or false");
    return j.get<bool>();
  }
  TDB_TimeRecord Time() const {
    if (Size() != 2) Fail("expected [value, scale]");
    // The scale starts at 1, so a time read here never has a zero denominator; the value may be
    // zero or negative. The size_t casts are needed because a plain 0 could also convert to const
    // char* and make operator[] ambiguous.
    return {int32_t((*this)[size_t(0)].Int(INT32_MIN, INT32_MAX)), uint32_t((*this)[size_t(1)].Int(1, UINT32_MAX))};
  }
  // The length must match exactly, and it is checked before anything is written. Elements of out
  // past dims keep what they held, and out must have room for dims numbers.
  void Vector(double* out, size_t dims) const {
    if (Size() != dims) Fail("expected " + std::to_string(dims) + " numbers");
    for (size_t i = 0; i < dims; ++i) out[i] = (*this)[i].Number();
  }
};

// Only time and value are required; a field left out keeps the value KeyValue starts with. dims
// comes from the stream that owns the key, so every vector in the key has the same length.
KeyValue ReadKey(const Node& n, size_t dims) {
  KeyValue k;
  k.time = int32_t(n["time"].Int(INT32_MIN, INT32_MAX));
  n["value"].Vector(k.value, dims);
  if (n.Has("in")) k.inCode = uint8_t(n["in"].Int(0, 255));
  if (n.Has("out")) k.outCode = uint8_t(n["out"].Int(0, 255));
  if (n.Has("inVelocity")) n["inVelocity"].Vector(k.inVelocity, dims);
  if (n.Has("outVelocity")) n["outVelocity"].Vector(k.outVelocity, dims);
  if (n.Has("inTangent")) n["inTangent"].Vector(k.inTangent, dims);
  if (n.Has("outTangent")) n["outTangent"].Vector(k.outTangent, dims);
  if (n.Has("flags")) k.flags = uint32_t(n["flags"].Int(0, UINT32_MAX));
  return k;
}

StreamValue ReadStream(const Node& n) {
  StreamValue s;
  s.index = int16_t(n["index"].Int(0, INT16_MAX));
  if (n.Has("name")) s.name = n["name"].Text();
  // Read before the constant and the keys because it sets the length of their vectors; the upper
  // bound limits Vector to writing 4 numbers.
  s.dimensions = int16_t(n["dimensions"].Int(1, 4));
  if (n.Has("keyTimeScale")) s.keyTimeScale = uint32_t(n["keyTimeScale"].Int(1, UINT32_MAX));
  if (n.Has("kind")) s.kind = int16_t(n["kind"].Int(INT16_MIN, INT16_MAX));
  if (n.Has("spatial") && n["spatial"].Bool()) s.flags |= gp::StreamSpatial;
  if (n.Has("constant")) n["constant"].Vector(s.constant, size_t(s.dimensions));
  if (n.Has("keys")) {
    const Node keys = n["keys"];
    for (size_t i = 0; i < keys.Size(); ++i) s.keys.push_back(ReadKey(keys[i], size_t(s.dimensions)));
  }
  // The flag is derived from the keys, so a missing "keys" and an empty array give the same
  // result.
  if (s.keys.empty()) s.flags |= gp::StreamConstant;
  return s;
}

// Checks shapes and the range of single values while copying everything out of the JSON. Indices
// in the selection and in "active" are not compared here with the number of layers or
// compositions; ParseProject runs ValidateProject on the finished value afterwards.
ProjectValue Read(const json& root) {
  const Node top{root, "project"};
  ProjectValue p;
  const Node comps = top["compositions"];
  for (size_t c = 0; c < comps.Size(); ++c) {
    const Node cn = comps[c];
    CompValue comp;
    if (cn.Has("name")) comp.name = cn["name"].Text();
    if (cn.Has("width")) comp.width = int16_t(cn["width"].Int(1, INT16_MAX));
    if (cn.Has("height")) comp.height = int16_t(cn["height"].Int(1, INT16_MAX));
    // Required, unlike the other composition fields next to it. Time accepts zero and negative
    // values, hence the extra test: [1, 25] passes and [0, 25] is refused.
    comp.frameDuration = cn["frameDuration"].Time();
    // Frame steps, counts and grid snapping divide by it.
    if (comp.frameDuration.timeValue <= 0) cn["frameDuration"].Fail("a frame must last longer than 0");
    if (cn.Has("duration")) comp.duration = cn["duration"].Time();
    if (cn.Has("layers")) {
      const Node layers = cn["layers"];
      for (size_t l = 0; l < layers.Size(); ++l) {
        const Node ln = layers[l];
        LayerValue layer;
        if (ln.Has("name")) layer.name = ln["name"].Text();
        if (ln.Has("offset")) layer.offset = ln["offset"].Time();
        if (ln.Has("stretch")) {
          const Node st = ln["stretch"];
          if (st.Size() != 2) st.Fail("expected [numerator, denominator]");
          // Only the numerator can carry a sign or be zero: [-2, 1] is accepted, [2, -1] is not.
          layer.stretch = {int32_t(st[size_t(0)].Int(INT32_MIN, INT32_MAX)), int32_t(st[size_t(1)].Int(1, INT32_MAX))};
        }
        if (ln.Has("streams")) {
          const Node streams = ln["streams"];
          for (size_t s = 0; s < streams.Size(); ++s) layer.streams.push_back(ReadStream(streams[s]));
        }
        comp.layers.push_back(std::move(layer));
      }
    }
    if (cn.Has("selection")) {
      const Node sel = cn["selection"];
      for (size_t i = 0; i < sel.Size(); ++i) {
        SelectedKeys k;
        // Within a selection entry all three fields are required. Keys are indices, not times, and
        // stay in the file's order.
        k.layer = int32_t(sel[i]["layer"].Int(0, INT32_MAX));
        k.stream = int16_t(sel[i]["stream"].Int(0, INT16_MAX));
        const Node keys = sel[i]["keys"];
        for (size_t j = 0; j < keys.Size(); ++j) k.keys.push_back(int16_t(keys[j].Int(0, INT16_MAX)));
        comp.selection.push_back(std::move(k));
      }
    }
    p.comps.push_back(std::move(comp));
  }
  if (top.Has("active")) {
    const Node a = top["active"];
    // Once "active" is present both indices must be given, and -1 is the only negative value
    // either accepts.
    p.activeComp = int32_t(a["composition"].Int(-1, INT32_MAX));
    p.activeLayer = int32_t(a["layer"].Int(-1, INT32_MAX));
  }
  return p;
}

// Writes exactly dims numbers, the length Node::Vector demands when the stream is read with the
// same dimensions.
json Vec(const double* v, int dims) {
  json a = json::array();
  for (int i = 0; i < dims; ++i) a.push_back(v[i]);
  return a;
}

// Decides whether a velocity or tangent is left out of the file. Leaving it out relies on KeyValue
// starting these arrays at zero, since ReadKey then does not touch them. Negative zero counts as
// zero.
bool Zero(const double* v, int dims) {
  for (int i = 0; i < dims; ++i)
    if (v[i] != 0) return false;
  return true;
}

json Time(const TDB_TimeRecord& t) { return json::array({t.timeValue, t.timeScale}); }

}  // namespace

// Syntax errors, wrong shapes and failed validation all leave as ProjectError. The result holds no
// reference to the JSON, so root can be dropped on return.
ProjectValue ParseProject(const std::string& text) {
  json root;
  try {
    root = json::parse(text);
  } catch (const json::exception& e) {  // a syntax error, or a number too large for a double
    throw ProjectError("not valid JSON: " + std::string(e.what()));
  }
  ProjectValue p = Read(root);
  // An empty string means no problem was found. The prefix makes the message start at the same
  // root as the paths Node builds.
  if (std::string problem = ValidateProject(p); !problem.empty())
    throw ProjectError("project." + problem);
  return p;
}

// Mirrors Read, so a field added to one needs its counterpart in the other. The library keeps
// object keys sorted by name, so the order in the text is not the order written here.
std::string ProjectToJson(const ProjectValue& p) {
  json comps = json::array();
  for (const CompValue& c : p.comps) {
    json layers = json::array();
    for (const LayerValue& l : c.layers) {
      json streams = json::array();
      for (const StreamValue& s : l.streams) {
        const int dims = s.dimensions;
        json js = {{"index", s.index}, {"name", s.name}, {"dimensions", dims}, {"keyTimeScale", s.keyTimeScale}};
        if (s.flags & gp::StreamSpatial) js["spatial"] = true;
        if (s.kind != 0) js["kind"] = s.kind;
        // Constant and keys are alternatives in the output: a stream with keys writes only those,
        // and one without them gets its StreamConstant flag back from ReadStream.
        if (s.keys.empty()) js["constant"] = Vec(s.constant, dims);
        json keys = json::array();
        for (const KeyValue& k : s.keys) {
          json jk = {{"time", k.time}, {"value", Vec(k.value, dims)}, {"in", k.inCode}, {"out", k.outCode}};
          if (!Zero(k.inVelocity, dims)) jk["inVelocity"] = Vec(k.inVelocity, dims);
          if (!Zero(k.outVelocity, dims)) jk["outVelocity"] = Vec(k.outVelocity, dims);
          if (!Zero(k.inTangent, dims)) jk["inTangent"] = Vec(k.inTangent, dims);
          if (!Zero(k.outTangent, dims)) jk["outTangent"] = Vec(k.outTangent, dims);
          if (k.flags != 0) jk["flags"] = k.flags;
          keys.push_back(std::move(jk));
        }
        if (!s.keys.empty()) js["keys"] = std::move(keys);
        streams.push_back(std::move(js));
      }
      layers.push_back({{"name", l.name}, {"offset", Time(l.offset)},
                        {"stretch", json::array({l.stretch.num, l.stretch.den})}, {"streams", std::move(streams)}});
    }
    json selection = json::array();
    for (const SelectedKeys& s : c.selection)
      selection.push_back({{"layer", s.layer}, {"stream", s.stream}, {"keys", s.keys}});
    comps.push_back({{"name", c.name}, {"width", c.width}, {"height", c.height},
                     {"frameDuration", Time(c.frameDuration)}, {"duration", Time(c.duration)},
                     {"layers", std::move(layers)}, {"selection", std::move(selection)}});
  }
  json root = {{"compositions", std::move(comps)},
               {"active", {{"composition", p.activeComp}, {"layer", p.activeLayer}}}};
  return root.dump(2) + "\n";
}

// An empty file yields empty text, which then fails in ParseProject as invalid JSON.
ProjectValue ReadProjectFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ProjectError(path + ": cannot open the project file");
  std::stringstream text;
  text << in.rdbuf();
  try {
    return ParseProject(text.str());
  } catch (const ProjectError& e) {
    // Puts the file in front of the path inside the project, as in "FILE:
    // project.compositions[0].width: must be from 1 to 32767".
    throw ProjectError(path + ": " + e.what());
  }
}

void WriteProjectFile(const std::string& path, const ProjectValue& project) {
  // The text is built before the file is opened, because opening truncates it; an exception thrown
  // while building leaves an existing file as it was.
  const std::string text = ProjectToJson(project);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The flush is part of the test because the stream buffers: without it a failed write, such as
  // on a full disk, could first occur in the destructor, which reports nothing.
  if (!out || !(out << text) || !out.flush()) throw ProjectError(path + ": cannot write the project file");
}

}  // namespace orv::host::assist
