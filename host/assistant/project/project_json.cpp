// SPDX-License-Identifier: MIT
#include "project_json.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <functional>
#include <filesystem>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>

#include "atomic_file.h"
#include "engine_records.h"
#include "read_file.h"
#include "shown_text.h"
#include "time_limits.h"

namespace orv::host::assist {
namespace {

using nlohmann::json;

// A key from the text as a step of a path in a message: cut short, a NUL or other control
// character shown, never taken as the end of the message.
std::string KeyStep(const std::string& key) { return "." + ShownText(key); }

// A JSON value with the path that leads to it, for messages that say where.
struct Node {
  const json& j;
  std::string path;

  [[noreturn]] void Fail(const std::string& what) const { throw ProjectError(path + ": " + what); }

  bool Has(const char* key) const { return j.is_object() && j.contains(key); }
  // An object's keys must be among these: a misspelt key would otherwise be ignored silently.
  void Only(std::initializer_list<const char*> keys) const {
    if (!j.is_object()) Fail("expected an object");
    for (const auto& item : j.items())
      if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return item.key() == k; }))
        Node{item.value(), path + KeyStep(item.key())}.Fail("unknown key");
  }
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
  int64_t Int(int64_t lo, int64_t hi) const {
    if (!j.is_number_integer()) Fail("expected an integer");
    const int64_t v = j.is_number_unsigned() ? int64_t(std::min<uint64_t>(j.get<uint64_t>(), uint64_t(INT64_MAX)))
                                             : j.get<int64_t>();
    if (v < lo || v > hi) Fail("must be from " + std::to_string(lo) + " to " + std::to_string(hi));
    return v;
  }
  double Number() const {
    if (!j.is_number()) Fail("expected a number");
    return j.get<double>();
  }
  // Every text of a project is a name or a path, where a NUL would end it early.
  std::string Text() const {
    if (!j.is_string()) Fail("expected a string");
    const std::string& text = j.get_ref<const std::string&>();
    if (text.find('\0') != std::string::npos)
      Fail(QuotedText(text) + ": a NUL character (\\u0000) cannot stand in a name or path");
    return text;
  }
  bool Bool() const {
    if (!j.is_boolean()) Fail("expected true or false");
    return j.get<bool>();
  }
  TDB_TimeRecord Time() const {
    if (Size() != 2) Fail("expected [value, scale]");
    return {int32_t((*this)[size_t(0)].Int(INT32_MIN, INT32_MAX)), uint32_t((*this)[size_t(1)].Int(1, UINT32_MAX))};
  }
  // A time the hosts hold: within their latest time of 0, and from 0 on unless `signedTime`.
  TDB_TimeRecord HostTime(bool signedTime) const {
    const TDB_TimeRecord t = Time();
    if (!HoldsTime(t.timeValue, t.timeScale, signedTime))
      Fail(std::string("must be ") + (signedTime ? kSignedSecondsRange : kSecondsRange));
    return t;
  }
  void Vector(double* out, size_t dims) const {
    if (Size() != dims) Fail("expected " + std::to_string(dims) + " numbers");
    for (size_t i = 0; i < dims; ++i) out[i] = (*this)[i].Number();
  }
};

// At most this many bytes of the lexer's text stand quoted in a syntax error, then "...".
constexpr size_t kQuoteLimit = 20;
// Paths in messages of the structure pass are cut at this length.
constexpr size_t kPathLimit = 100;

std::string Quote(const std::string& text) { return "'" + ShownText(text, kQuoteLimit) + "'"; }

// The lexer's text runs from the last string or number it began, so a word after it (true, a
// misspelt literal) follows the last space or punctuation; the last character is the offending one.
std::string LastToken(const std::string& read) {
  const size_t cut = read.find_last_of(" \t\r\n{}[]:,", read.size() - 2);
  return cut == std::string::npos ? read : read.substr(cut + 1);
}

// The parser's words for a token expected, in the user's.
std::string Expected(const std::string& name) {
  if (name.empty() || name == "'[', '{', or a literal") return "a value";
  if (name == "string literal") return "a key in quotes";
  if (name == "']'") return "',' or ']'";
  if (name == "'}'") return "',' or '}'";
  if (name == "end of input") return "the end of the text";
  return name;
}

// The start of a message on the text's form, naming the line and column of the byte at `at`.
std::string NotJsonAt(const std::string& text, size_t at) {
  const size_t newline = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
  const size_t line = 1 + size_t(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n'));
  const size_t column = at - (newline == std::string::npos ? 0 : newline + 1) + 1;
  return "not valid JSON at line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

// A syntax error as one short line: where, what was expected, what stood there. `position`
// counts the bytes read up to and including the offending one; `token` is what the lexer read.
std::string SyntaxError(const std::string& text, size_t position, const std::string& token,
                        const nlohmann::detail::exception& e) {
  const size_t before = std::min(text.size(), position > 0 ? position - 1 : 0);
  const std::string where = NotJsonAt(text, before);
  if (dynamic_cast<const nlohmann::detail::out_of_range*>(&e)) return where + "the number " + Quote(token) + " is too large";
  // The parser's text ends "- REASON; last read: 'TOKEN'[; expected X]" when the lexer failed,
  // "- unexpected NAME[; expected X]" otherwise.
  const std::string message = e.what();
  std::string reason, unexpected, expected;
  if (const size_t dash = message.find(" - "); dash != std::string::npos) {
    const std::string rest = message.substr(dash + 3), lastRead = "; last read: '" + token + "'";
    size_t tail = std::string::npos;
    if (rest.rfind("unexpected ", 0) == 0) {
      tail = rest.find("; expected ");
      unexpected = rest.substr(11, tail == std::string::npos ? std::string::npos : tail - 11);
    } else if (const size_t read = rest.find(lastRead); read != std::string::npos) {
      reason = rest.substr(0, read);
      tail = rest.find("; expected ", read + lastRead.size());
    }
    if (tail != std::string::npos) expected = rest.substr(tail + 11);
  }
  // The lexer takes a NUL byte for the end of the text.
  if (before < text.size() && text[before] == '\0')
    return where + (reason.empty() ? "expected " + Expected(expected) + ", not a NUL byte" : "a NUL byte in a string");
  std::string found;
  if (token.empty() || unexpected == "end of input")
    found = "the end of the text";
  else if (unexpected.size() == 3 && unexpected.front() == '\'')  // a bracket, ':' or ','
    found = unexpected;
  else if (unexpected == "string literal" || reason.rfind("invalid string", 0) == 0)
    found = Quote(token);
  else
    found = Quote(LastToken(token));
  return where + "expected " + Expected(expected) + ", not " + found + (reason.empty() ? "" : " (" + reason + ")");
}

// The key times the hosts hold, on a stream's grid.
std::string KeyTimeRange(uint32_t keyTimeScale) {
  const std::string units = std::to_string(kLatestSeconds * keyTimeScale);
  return std::string(kSignedSecondsRange) + " (from -" + units + " to " + units + " at keyTimeScale " +
         std::to_string(keyTimeScale) + ")";
}

KeyValue ReadKey(const Node& n, size_t dims, uint32_t keyTimeScale) {
  n.Only({"time", "value", "in", "out", "inVelocity", "outVelocity", "inTangent", "outTangent", "flags"});
  KeyValue k;
  const Node time = n["time"];
  k.time = int32_t(time.Int(INT32_MIN, INT32_MAX));
  if (!HoldsTime(k.time, keyTimeScale, true)) time.Fail("must be " + KeyTimeRange(keyTimeScale));
  n["value"].Vector(k.value, dims);
  if (n.Has("in")) k.inCode = uint8_t(n["in"].Int(0, 255));
  if (n.Has("out")) k.outCode = uint8_t(n["out"].Int(0, 255));
  if (n.Has("inVelocity")) n["inVelocity"].Vector(k.EditShape().inVelocity, dims);
  if (n.Has("outVelocity")) n["outVelocity"].Vector(k.EditShape().outVelocity, dims);
  if (n.Has("inTangent")) n["inTangent"].Vector(k.EditShape().inTangent, dims);
  if (n.Has("outTangent")) n["outTangent"].Vector(k.EditShape().outTangent, dims);
  if (n.Has("flags")) k.flags = uint32_t(n["flags"].Int(0, UINT32_MAX));
  return k;
}

StreamValue ReadStream(const Node& n) {
  n.Only({"index", "name", "dimensions", "keyTimeScale", "kind", "spatial", "constant", "keys"});
  StreamValue s;
  s.index = int16_t(n["index"].Int(0, INT16_MAX));
  if (n.Has("name")) s.name = n["name"].Text();
  s.dimensions = int16_t(n["dimensions"].Int(1, 4));
  if (n.Has("keyTimeScale")) s.keyTimeScale = uint32_t(n["keyTimeScale"].Int(1, UINT32_MAX));
  if (n.Has("kind")) s.kind = int16_t(n["kind"].Int(INT16_MIN, INT16_MAX));
  if (n.Has("spatial") && n["spatial"].Bool()) s.flags |= gp::StreamSpatial;
  if (n.Has("constant")) n["constant"].Vector(s.constant, size_t(s.dimensions));
  if (n.Has("keys")) {
    const Node keys = n["keys"];
    s.keys.reserve(keys.Size());  // held exactly: a project's keys are most of its memory
    for (size_t i = 0; i < keys.Size(); ++i) s.keys.push_back(ReadKey(keys[i], size_t(s.dimensions), s.keyTimeScale));
  }
  if (s.keys.empty()) s.flags |= gp::StreamConstant;
  return s;
}

namespace fs = std::filesystem;

// Where a path leads as the file system resolves it (links followed, each ".." from the real folder
// it stands in) as far as it exists, then as written; never ".." taken away as text, which past a
// link names another folder.
fs::path Real(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  const fs::path real = fs::weakly_canonical(absolute, error);
  return error ? absolute : real;
}

struct ReadContext {
  std::string baseDir;
  const FootageReader& footage;
  // The project file's folder as its path names it, where the path leads through no link to the
  // file: from a current folder deeper than a path may hold, names go from there.
  std::optional<std::string> givenDir = std::nullopt;
};

constexpr uint32_t kFootageFlags = 0x20;

// A name relative to the project's real folder: the ".." it begins with climb from there (a real
// folder's parent is its parent as text), the rest is left to the file system.
std::string ResolveFootage(const std::string& name, const std::string& baseDir) {
  if (baseDir.empty() || fs::path(name).is_absolute()) return name;
  fs::path path = Real(baseDir);
  const fs::path relative(name);
  auto part = relative.begin();
  for (; part != relative.end() && *part == ".."; ++part) path = path.parent_path();
  for (; part != relative.end(); ++part) path /= *part;
  return path.string();
}

// The file a footage or sound path names. Past what a path may hold from the root, it is named
// from the project's folder as given, which the file system resolves as it resolves the real one
// (a link's "..", too); one longer than the system takes even so is refused here, cut short,
// rather than quoted back whole by the file's reader.
std::string FilePath(const Node& name, const ReadContext& ctx) {
  std::string path = ResolveFootage(name.Text(), ctx.baseDir);
  if (path.size() >= PATH_MAX && ctx.givenDir && fs::path(name.Text()).is_relative())
    path = (fs::path(*ctx.givenDir) / name.Text()).string();
  if (path.size() >= PATH_MAX)
    name.Fail("the path " + QuotedText(path) + " is longer than the " + std::to_string(PATH_MAX - 1) +
              " bytes a path may have");
  return path;
}

void ReadSource(const Node& n, const ReadContext& ctx, SourceValue& source) {
  n.Only({"footage", "fps", "width", "height", "flags", "audio"});
  if (n.Has("footage")) {
    const Node name = n["footage"];
    source.footage = FilePath(name, ctx);
    if (n.Has("fps")) {
      source.fps = n["fps"].Number();
      if (!(source.fps > 0)) n["fps"].Fail("the rate must be above 0");
      if (!HoldsFps(source.fps)) n["fps"].Fail(std::string("must be ") + kFpsRange);
    }
    if (!ctx.footage) name.Fail("footage cannot be read here");
    // The first frame now, for the source's size; the others as the assistant asks for them.
    std::shared_ptr<FrameCache<SourceFrame>> frames;
    std::shared_ptr<const SourceFrame> first;
    try {
      frames = ctx.footage(source.footage, source.fps);
      if (frames && frames->count() > 0) first = frames->Get(0);
    } catch (const std::exception& e) {
      name.Fail(e.what());
    }
    if (!first) name.Fail("no frames");
    if (first->width > INT16_MAX || first->height > INT16_MAX) name.Fail("a frame larger than 32767 pixels");
    source.width = int16_t(first->width);
    source.height = int16_t(first->height);
    source.flags = kFootageFlags;
    source.reader = std::move(frames);
  } else if (n.Has("width") || !n.Has("audio")) {
    source.width = int16_t(n["width"].Int(0, INT16_MAX));
    source.height = int16_t(n["height"].Int(0, INT16_MAX));
  }
  if (n.Has("flags")) source.flags = uint32_t(n["flags"].Int(0, UINT32_MAX));
  if (n.Has("audio")) {
    const Node name = n["audio"];
    source.audio = FilePath(name, ctx);
    try {
      source.sound = OpenWavFile(source.audio);  // the header now, the samples as renders ask
    } catch (const std::exception& e) {
      name.Fail(e.what());
    }
  }
}

// The last installed effect carrying the name, as the host's lookups take it; -1 none.
int32_t Installed(const std::string& match) {
  const std::vector<InstalledEffect>& all = InstalledEffects();
  for (size_t i = all.size(); i-- > 0;)
    if (all[i].matchName == match) return int32_t(i);
  return -1;
}

// The key time scale of the streams an effect's parameters start with: the position stream's.
uint32_t ParamKeyTimeScale(const LayerValue& layer) {
  const auto position = std::find_if(layer.streams.begin(), layer.streams.end(),
                                     [](const StreamValue& s) { return s.index == gp::kPositionStream; });
  return position != layer.streams.end() ? position->keyTimeScale : 600;
}

// Each effect's parameter streams at (e + 1) * 64 + (p - 1); missing ones constant at their
// defaults, as applying the effect makes them.
void ReadEffects(const Node& n, LayerValue& layer) {
  const uint32_t keyTimeScale = ParamKeyTimeScale(layer);
  for (size_t e = 0; e < n.Size(); ++e) {
    n[e].Only({"match"});
    const Node match = n[e]["match"];
    const int32_t installed = Installed(match.Text());
    if (installed < 0) match.Fail(MissingEffectText(match.Text()));
    const InstalledEffect& fx = InstalledEffects()[size_t(installed)];
    if ((e + 1) * 64 + fx.params.size() > size_t(INT16_MAX)) n[e].Fail("too many effects on one layer");
    layer.effects.push_back({fx.matchName});
    for (size_t p = 1; p < fx.params.size(); ++p) {
      const int16_t index = int16_t((e + 1) * 64 + p - 1);
      if (std::none_of(layer.streams.begin(), layer.streams.end(),
                       [index](const StreamValue& s) { return s.index == index; }))
        layer.streams.push_back(DefaultParamStream(fx.params[p], index, keyTimeScale, layer.source));
    }
  }
  std::stable_sort(layer.streams.begin(), layer.streams.end(),
                   [](const StreamValue& a, const StreamValue& b) { return a.index < b.index; });
}

// An element of an array whose objects were read as the text went by (a stream, a layer) stands
// in the tree as a discarded value, which no text makes; their values wait in `read`, in the order
// of the text. Any other element is not an object.
template <class Value>
Value Take(const Node& element, std::vector<Value>& read, size_t& next) {
  if (!element.j.is_discarded()) element.Fail("expected an object");
  return std::move(read.at(next++));
}

LayerValue ReadLayer(const Node& ln, const ReadContext& ctx, std::vector<StreamValue>& streamsRead) {
  ln.Only({"name", "offset", "stretch", "streams", "source", "in", "out", "effects", "audioOn"});
  LayerValue layer;
  if (ln.Has("name")) layer.name = ln["name"].Text();
  if (ln.Has("offset")) layer.offset = ln["offset"].HostTime(true);
  if (ln.Has("stretch")) {
    const Node st = ln["stretch"];
    if (st.Size() != 2) st.Fail("expected [numerator, denominator]");
    layer.stretch = {int32_t(st[size_t(0)].Int(INT32_MIN, INT32_MAX)), int32_t(st[size_t(1)].Int(1, INT32_MAX))};
  }
  if (ln.Has("streams")) {
    const Node streams = ln["streams"];
    size_t next = 0;
    for (size_t s = 0; s < streams.Size(); ++s)
      layer.streams.push_back(Take(streams[s], streamsRead, next));
  }
  if (ln.Has("source")) ReadSource(ln["source"], ctx, layer.source);
  if (ln.Has("in")) layer.inPoint = ln["in"].HostTime(true);
  if (ln.Has("out")) layer.outPoint = ln["out"].HostTime(true);
  if (ln.Has("effects")) ReadEffects(ln["effects"], layer);
  if (ln.Has("audioOn")) layer.audioOn = ln["audioOn"].Bool();
  return layer;
}

// The parts of a project the reader knows by where they stand, and the most of each array the
// hosts hold: lists count in 16 bits, stream indices run from 0 to 32767, and an effect's
// parameters follow 64 streams after the previous effect's.
enum class Part { Other, Root, Compositions, Composition, Layers, Layer, Streams, Stream, Keys, Selection, Selected,
                  SelectedKeys, Effects };

struct PartLimit {
  Part part;
  size_t most;
  const char* holder;
  const char* items;
};
constexpr PartLimit kPartLimits[] = {
    {Part::Layers, size_t(INT16_MAX), "a composition", "layers"},
    {Part::Streams, size_t(INT16_MAX) + 1, "a layer", "streams"},
    {Part::Keys, size_t(INT16_MAX), "a stream", "keys"},
    {Part::Selection, size_t(INT16_MAX), "a keyframe selection", "streams"},
    {Part::SelectedKeys, size_t(INT16_MAX), "a keyframe selection", "keys of one stream"},
    {Part::Effects, size_t(INT16_MAX) / 64, "a layer", "effects"},
};

// What a container opened in `parent` (under `key` in an object) is.
Part PartOf(Part parent, bool array, const std::string* key) {
  const auto named = [&](const char* name, Part part) { return array && key && *key == name ? part : Part::Other; };
  switch (parent) {
    case Part::Other: return Part::Other;
    case Part::Root: return named("compositions", Part::Compositions);
    case Part::Compositions: return array ? Part::Other : Part::Composition;
    case Part::Composition: {
      const Part layers = named("layers", Part::Layers);
      return layers != Part::Other ? layers : named("selection", Part::Selection);
    }
    case Part::Layers: return array ? Part::Other : Part::Layer;
    case Part::Layer: {
      const Part streams = named("streams", Part::Streams);
      return streams != Part::Other ? streams : named("effects", Part::Effects);
    }
    case Part::Streams: return array ? Part::Other : Part::Stream;
    case Part::Stream: return named("keys", Part::Keys);
    case Part::Selection: return array ? Part::Other : Part::Selected;
    case Part::Selected: return named("keys", Part::SelectedKeys);
    default: return Part::Other;
  }
}

// Reads the text in one pass and holds it as a tree, all but its streams and layers: each of those
// is read into its value as it ends and its tree let go, so the tree never holds more than one
// layer's keys. Refused as they come: syntax errors in a short line, nesting deeper than any
// project has, a key given twice in one object (which the tree would settle silently by keeping
// the last), and an array longer than the hosts hold, before the rest of it is read.
class ProjectParser : public nlohmann::json_sax<json> {
 public:
  ProjectParser(const std::string& text, const ReadContext& ctx) : text_(text), ctx_(ctx) {}

  const json& Root() const { return root_; }
  std::vector<LayerValue>& Layers() { return layers_; }

  bool null() override { return Add(nullptr); }
  bool boolean(bool v) override { return Add(v); }
  bool number_integer(number_integer_t v) override { return Add(v); }
  bool number_unsigned(number_unsigned_t v) override { return Add(v); }
  bool number_float(number_float_t v, const string_t&) override { return Add(v); }
  bool string(string_t& v) override { return Add(std::move(v)); }
  bool binary(binary_t& v) override { return Add(json::binary(std::move(v))); }
  bool start_object(std::size_t) override { return Open(false); }
  bool start_array(std::size_t) override { return Open(true); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool key(string_t& key) override {
    Level& level = levels_.back();
    level.key = std::move(key);
    if (level.value->contains(level.key)) throw ProjectError(Path(levels_.size(), true) + ": key given twice");
    return true;
  }
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) override {
    throw ProjectError(SyntaxError(text_, position, token, e));
  }

 private:
  struct Level {
    json* value;      // the container being filled, held by its parent until it ends
    Part part;
    size_t count;     // the elements of an array so far
    std::string key;  // an object's current key
  };

  // Where the element in the first `depth` levels stands, cut short for the messages of this pass.
  std::string Path(size_t depth, bool cut) const {
    std::string path = "project";
    for (size_t i = 0; i < depth; ++i) {
      const Level& level = levels_[i];
      path += level.value->is_array() ? "[" + std::to_string(level.count - 1) + "]" : KeyStep(level.key);
      if (cut && path.size() > kPathLimit) return ShownText(path, kPathLimit);
    }
    return path;
  }

  // Puts a value where the text has it; answers where it now is.
  json* Place(json&& value) {
    if (levels_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Level& level = levels_.back();
    if (!level.value->is_array()) return &((*level.value)[level.key] = std::move(value));
    ++level.count;
    for (const PartLimit& limit : kPartLimits)
      if (level.part == limit.part && level.count > limit.most)
        throw ProjectError(Path(levels_.size(), true) + ": " + limit.holder + " holds at most " +
                           std::to_string(limit.most) + " " + limit.items);
    level.value->push_back(std::move(value));
    return &level.value->back();
  }
  bool Add(json&& value) {
    Place(std::move(value));
    return true;
  }
  bool Open(bool array) {
    const Part part = levels_.empty() ? (array ? Part::Other : Part::Root)
                                      : PartOf(levels_.back().part, array,
                                               levels_.back().value->is_array() ? nullptr : &levels_.back().key);
    json* value = Place(array ? json::array() : json::object());
    if (levels_.size() == kProjectDepthLimit)
      throw ProjectError(Path(levels_.size(), true) + ": nested deeper than " + std::to_string(kProjectDepthLimit) +
                         " levels, more than any project has");
    levels_.push_back({value, part, 0, {}});
    return true;
  }
  bool Close() {
    const Level& level = levels_.back();
    if (level.part == Part::Stream || level.part == Part::Layer) {
      const Node node{*level.value, Path(levels_.size() - 1, false)};
      if (level.part == Part::Stream) {
        streams_.push_back(ReadStream(node));
      } else {
        layers_.push_back(ReadLayer(node, ctx_, streams_));
        streams_.clear();
      }
      *level.value = json(json::value_t::discarded);
    }
    levels_.pop_back();
    return true;
  }

  const std::string& text_;
  const ReadContext& ctx_;
  json root_;
  std::vector<Level> levels_;
  std::vector<StreamValue> streams_;  // the streams of the layer being read
  std::vector<LayerValue> layers_;    // every layer read, in the order of the text
};

ProjectValue Read(const json& root, std::vector<LayerValue>& layersRead) {
  const Node top{root, "project"};
  top.Only({"compositions", "active"});
  ProjectValue p;
  const Node comps = top["compositions"];
  size_t nextLayer = 0;
  for (size_t c = 0; c < comps.Size(); ++c) {
    const Node cn = comps[c];
    cn.Only({"name", "width", "height", "frameDuration", "duration", "resolution", "workArea", "layers", "selection"});
    CompValue comp;
    if (cn.Has("name")) comp.name = cn["name"].Text();
    if (cn.Has("width")) comp.width = int16_t(cn["width"].Int(1, INT16_MAX));
    if (cn.Has("height")) comp.height = int16_t(cn["height"].Int(1, INT16_MAX));
    comp.frameDuration = cn["frameDuration"].Time();
    // Frame steps, counts and grid snapping divide by it.
    if (comp.frameDuration.timeValue <= 0) cn["frameDuration"].Fail("a frame must last longer than 0");
    if (!HoldsFrame(comp.frameDuration.timeValue, comp.frameDuration.timeScale))
      cn["frameDuration"].Fail(std::string("expected ") + kFrameRange + " (" + kFpsRange + ")");
    if (cn.Has("duration")) comp.duration = cn["duration"].HostTime(false);
    if (cn.Has("resolution")) {
      const Node r = cn["resolution"];
      if (r.Size() != 2) r.Fail("expected [horizontal, vertical] divisors");
      for (size_t i = 0; i < 2; ++i) comp.resolution[i] = int16_t(r[i].Int(1, INT16_MAX));
    }
    if (cn.Has("workArea")) {
      const Node wa = cn["workArea"];
      if (wa.Size() != 2) wa.Fail("expected [[value, scale], [value, scale]]");
      comp.workArea = {wa[size_t(0)].HostTime(false), wa[size_t(1)].HostTime(false)};
    }
    if (cn.Has("layers")) {
      const Node layers = cn["layers"];
      for (size_t l = 0; l < layers.Size(); ++l) comp.layers.push_back(Take(layers[l], layersRead, nextLayer));
    }
    if (cn.Has("selection")) {
      const Node sel = cn["selection"];
      for (size_t i = 0; i < sel.Size(); ++i) {
        sel[i].Only({"layer", "stream", "keys"});
        SelectedKeys k;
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
    a.Only({"composition", "layer"});
    p.activeComp = int32_t(a["composition"].Int(-1, INT32_MAX));
    p.activeLayer = int32_t(a["layer"].Int(-1, INT32_MAX));
  }
  return p;
}

// Compact JSON text: no spaces, members separated as they are added, numbers in the shortest text
// that reads back to the same double. Nothing in it is longer than the text it could have been read
// from, so a project written back as read never grows. Given a sink, it hands its text on in parts
// as it grows (Spill) instead of holding it all.
class JsonText {
 public:
  using Sink = std::function<void(std::string_view part)>;
  JsonText() = default;
  explicit JsonText(Sink sink) : sink_(std::move(sink)) {}

  void Open(char bracket) {
    Separate();
    text_ += bracket;
    first_.push_back(true);
  }
  void Close(char bracket) {
    text_ += bracket;
    first_.pop_back();
  }
  JsonText& Key(const char* name) {
    Separate();
    (text_ += '"') += name;
    text_ += "\":";
    afterKey_ = true;
    return *this;
  }
  void Int(int64_t v) {
    Separate();
    text_ += std::to_string(v);
  }
  void Bool(bool v) {
    Separate();
    text_ += v ? "true" : "false";
  }
  // `v` must be UTF-8 (see Utf8 below), which the library would otherwise throw at in its own words.
  void String(const std::string& v) {
    Separate();
    // Plain ASCII stands as it is; anything else is escaped by the library.
    if (std::all_of(v.begin(), v.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }))
      ((text_ += '"') += v) += '"';
    else
      text_ += json(v).dump();
  }
  void Number(double v) {
    Separate();
    // Text without a point reads as an integer, which would lose the sign of -0.
    if (v == 0) {
      text_ += std::signbit(v) ? "-0.0" : "0";
      return;
    }
    char fixed[400], scientific[32];  // the longest: 5e-324 in full
    const size_t fixedSize = size_t(std::to_chars(fixed, std::end(fixed), v, std::chars_format::fixed).ptr - fixed);
    std::string exponent(scientific, std::to_chars(scientific, std::end(scientific), v, std::chars_format::scientific).ptr);
    // "1e+09" says no more than "1e9".
    size_t at = exponent.find('e') + 1;
    if (exponent[at] == '+') exponent.erase(at, 1);
    else if (exponent[at] == '-') ++at;
    while (exponent.size() > at + 1 && exponent[at] == '0') exponent.erase(at, 1);
    if (fixedSize <= exponent.size()) text_.append(fixed, fixedSize);
    else text_ += exponent;
  }
  void Time(const TDB_TimeRecord& t) {
    Open('[');
    Int(t.timeValue);
    Int(t.timeScale);
    Close(']');
  }
  size_t Size() const { return spilt_ + text_.size(); }
  std::string Take() { return std::move(text_); }
  /// Hands the text so far to the sink, once there is enough of it to be worth a write (or all of
  /// it with `all`).
  void Spill(bool all = false) {
    constexpr size_t kPart = size_t(1) << 20;
    if (!sink_ || (!all && text_.size() < kPart)) return;
    sink_(text_);
    spilt_ += text_.size();
    text_.clear();
  }

 private:
  void Separate() {
    if (afterKey_) {
      afterKey_ = false;
    } else if (!first_.empty()) {
      if (!first_.back()) text_ += ',';
      first_.back() = false;
    }
  }

  std::string text_;
  std::vector<bool> first_;  // per open container: nothing in it yet
  bool afterKey_ = false;
  Sink sink_;
  size_t spilt_ = 0;  // bytes handed to the sink
};

// The writer would turn infinities and NaN into null, which no reader takes back: refused, named
// by the path the number would have had (`where` built only then).
double Finite(double v, const std::function<std::string()>& where) {
  if (!std::isfinite(v))
    throw ProjectError(where() + ": " + (std::isnan(v) ? "not a number" : "an infinite number") +
                       " cannot be written; nothing was written");
  return v;
}

// JSON text has no form for bytes that are not UTF-8 (a name a module made, a path through a
// folder so named): refused, named by the path the text would have had.
const std::string& Utf8(const std::string& text, const std::function<std::string()>& where,
                        size_t shown = kShownTextLimit) {
  if (!IsUtf8Text(text))
    throw ProjectError(where() + ": " + QuotedText(text, shown) + " is not UTF-8 text, as a project file must be; " +
                       "nothing was written");
  return text;
}

void Vec(JsonText& out, const double* v, int dims, const std::function<std::string()>& where) {
  out.Open('[');
  for (int i = 0; i < dims; ++i) out.Number(Finite(v[i], [&] { return where() + "[" + std::to_string(i) + "]"; }));
  out.Close(']');
}

bool Zero(const double* v, int dims) {
  for (int i = 0; i < dims; ++i)
    if (v[i] != 0) return false;
  return true;
}

bool Same(const TDB_TimeRecord& a, const TDB_TimeRecord& b) {
  return a.timeValue == b.timeValue && a.timeScale == b.timeScale;
}

// From the real folder of the written file the ".." climb to a folder the footage's path shares as
// text, which is a real one too; its path goes on from there as it was, so it leads where it led.
std::string FootageFor(const std::string& footage, const std::string& outDir) {
  if (outDir.empty()) return footage;
  // A relative path (named from a deep current folder) leads from there.
  const fs::path from = fs::path(footage).is_absolute() ? fs::path(footage) : Real(footage);
  const fs::path relative = from.lexically_relative(Real(outDir));
  return relative.empty() ? footage : relative.generic_string();
}

// Only what differs from a layer without a source, so files without footage stay as they were; the
// sound file beside whatever gives the picture.
void WriteSource(JsonText& out, const SourceValue& s, const std::string& outDir, const std::string& where) {
  const bool footage = !s.footage.empty(), size = !footage && (s.width != 0 || s.height != 0 || s.flags != 0);
  if (!footage && !size && s.audio.empty()) return;
  out.Key("source").Open('{');
  if (footage) {
    out.Key("footage").String(
        Utf8(FootageFor(s.footage, outDir), [&] { return where + ".source.footage"; }, kShownPathLimit));
    if (s.fps > 0) out.Key("fps").Number(Finite(s.fps, [&] { return where + ".source.fps"; }));
    if (s.flags != kFootageFlags) out.Key("flags").Int(s.flags);
  } else if (size) {
    out.Key("width").Int(s.width);
    out.Key("height").Int(s.height);
    if (s.flags != 0) out.Key("flags").Int(s.flags);
  }
  if (!s.audio.empty())
    out.Key("audio").String(
        Utf8(FootageFor(s.audio, outDir), [&] { return where + ".source.audio"; }, kShownPathLimit));
  out.Close('}');
}

// The stream the reader makes for an effect parameter the file leaves out, when `s` is one.
std::optional<StreamValue> ParamDefault(const LayerValue& layer, const StreamValue& s) {
  if (s.index < 64) return std::nullopt;
  const size_t effect = size_t(s.index / 64 - 1), param = size_t(s.index % 64 + 1);
  if (effect >= layer.effects.size()) return std::nullopt;
  const int32_t installed = Installed(layer.effects[effect].matchName);
  if (installed < 0 || param >= InstalledEffects()[size_t(installed)].params.size()) return std::nullopt;
  return DefaultParamStream(InstalledEffects()[size_t(installed)].params[param], s.index, ParamKeyTimeScale(layer),
                            layer.source);
}

// A text past what the reader takes is refused before it grows further; what is within it goes on
// to the sink.
void CheckSize(JsonText& out) {
  if (out.Size() > kProjectFileLimit)
    throw ProjectError("project: written, it would be larger than " + SizeText(kProjectFileLimit) +
                       ", the most a project file may be; nothing was written");
  out.Spill();
}

void WriteStream(JsonText& out, const StreamValue& s, const std::string& streamPath) {
  static const StreamValue kDefault{};
  const int dims = s.dimensions;
  out.Open('{');
  out.Key("index").Int(s.index);
  if (!s.name.empty()) out.Key("name").String(Utf8(s.name, [&] { return streamPath + ".name"; }));
  out.Key("dimensions").Int(dims);
  if (s.keyTimeScale != kDefault.keyTimeScale) out.Key("keyTimeScale").Int(s.keyTimeScale);
  if (s.flags & gp::StreamSpatial) out.Key("spatial").Bool(true);
  if (s.kind != 0) out.Key("kind").Int(s.kind);
  if (s.keys.empty() && !Zero(s.constant, dims))
    Vec(out.Key("constant"), s.constant, dims, [&] { return streamPath + ".constant"; });
  if (!s.keys.empty()) {
    static const KeyValue kKey{};
    out.Key("keys").Open('[');
    for (size_t ki = 0; ki < s.keys.size(); ++ki) {
      const KeyValue& k = s.keys[ki];
      const auto at = [&](const char* field) {
        return [&streamPath, ki, field] { return streamPath + ".keys[" + std::to_string(ki) + "]." + field; };
      };
      // A module may place a key where the reader would refuse it (a layer starting long before the
      // composition): refused here, so what is written reads back.
      if (!HoldsTime(k.time, s.keyTimeScale, true))
        throw ProjectError(at("time")() + ": " + std::to_string(k.time) + " lies outside " +
                           KeyTimeRange(s.keyTimeScale) + " and cannot be written; nothing was written");
      out.Open('{');
      out.Key("time").Int(k.time);
      Vec(out.Key("value"), k.value, dims, at("value"));
      if (k.inCode != kKey.inCode) out.Key("in").Int(k.inCode);
      if (k.outCode != kKey.outCode) out.Key("out").Int(k.outCode);
      const KeyShape& shape = k.shape();
      if (!Zero(shape.inVelocity, dims)) Vec(out.Key("inVelocity"), shape.inVelocity, dims, at("inVelocity"));
      if (!Zero(shape.outVelocity, dims)) Vec(out.Key("outVelocity"), shape.outVelocity, dims, at("outVelocity"));
      if (!Zero(shape.inTangent, dims)) Vec(out.Key("inTangent"), shape.inTangent, dims, at("inTangent"));
      if (!Zero(shape.outTangent, dims)) Vec(out.Key("outTangent"), shape.outTangent, dims, at("outTangent"));
      if (k.flags != 0) out.Key("flags").Int(k.flags);
      out.Close('}');
      CheckSize(out);
    }
    out.Close(']');
  }
  out.Close('}');
}

void WriteLayer(JsonText& out, const LayerValue& l, const std::string& outDir, const std::string& layerPath) {
  static const LayerValue kDefault{};
  out.Open('{');
  if (!l.name.empty()) out.Key("name").String(Utf8(l.name, [&] { return layerPath + ".name"; }));
  if (!Same(l.offset, kDefault.offset)) out.Key("offset").Time(l.offset);
  if (l.stretch.num != kDefault.stretch.num || l.stretch.den != kDefault.stretch.den) {
    out.Key("stretch").Open('[');
    out.Int(l.stretch.num);
    out.Int(l.stretch.den);
    out.Close(']');
  }
  WriteSource(out, l.source, outDir, layerPath);
  if (l.inPoint) out.Key("in").Time(*l.inPoint);
  if (l.outPoint) out.Key("out").Time(*l.outPoint);
  if (!l.audioOn) out.Key("audioOn").Bool(false);
  if (!l.effects.empty()) {
    out.Key("effects").Open('[');
    for (size_t ei = 0; ei < l.effects.size(); ++ei) {
      out.Open('{');
      out.Key("match").String(
          Utf8(l.effects[ei].matchName, [&] { return layerPath + ".effects[" + std::to_string(ei) + "].match"; }));
      out.Close('}');
    }
    out.Close(']');
  }
  // An effect's parameter still at its default is made again by the reader.
  bool any = false;
  for (size_t si = 0; si < l.streams.size(); ++si) {
    const StreamValue& s = l.streams[si];
    if (const std::optional<StreamValue> made = ParamDefault(l, s); made && *made == s) continue;
    if (!any) out.Key("streams").Open('[');
    any = true;
    WriteStream(out, s, layerPath + ".streams[" + std::to_string(si) + "]");
  }
  if (any) out.Close(']');
  out.Close('}');
  CheckSize(out);
}

ProjectValue Parse(const std::string& text, const ReadContext& ctx) {
  ProjectParser parser(text, ctx);
  json::sax_parse(text, &parser);
  // The parser ends the text at a NUL byte: whatever follows one is refused, not passed over.
  if (const size_t nul = text.find('\0'); nul != std::string::npos)
    throw ProjectError(NotJsonAt(text, nul) + "a NUL byte after the project, where only white space may follow");
  ProjectValue p = Read(parser.Root(), parser.Layers());
  if (std::string problem = ValidateProject(p); !problem.empty())
    throw ProjectError("project." + problem);
  return p;
}

}  // namespace

ProjectValue ParseProject(const std::string& text, const std::string& baseDir, const FootageReader& footage) {
  return Parse(text, ReadContext{baseDir, footage});
}

namespace {

// The project's text, into `out`.
void WriteProject(JsonText& out, const ProjectValue& p, const std::string& outDir) {
  static const CompValue kDefault{};
  out.Open('{');
  out.Key("compositions").Open('[');
  for (size_t ci = 0; ci < p.comps.size(); ++ci) {
    const CompValue& c = p.comps[ci];
    const std::string compPath = "project.compositions[" + std::to_string(ci) + "]";
    out.Open('{');
    if (!c.name.empty()) out.Key("name").String(Utf8(c.name, [&] { return compPath + ".name"; }));
    if (c.width != kDefault.width) out.Key("width").Int(c.width);
    if (c.height != kDefault.height) out.Key("height").Int(c.height);
    out.Key("frameDuration").Time(c.frameDuration);
    if (!Same(c.duration, kDefault.duration)) out.Key("duration").Time(c.duration);
    if (c.resolution[0] != 1 || c.resolution[1] != 1) {
      out.Key("resolution").Open('[');
      out.Int(c.resolution[0]);
      out.Int(c.resolution[1]);
      out.Close(']');
    }
    if (c.workArea.size() == 2) {
      out.Key("workArea").Open('[');
      out.Time(c.workArea[0]);
      out.Time(c.workArea[1]);
      out.Close(']');
    }
    if (!c.layers.empty()) {
      out.Key("layers").Open('[');
      for (size_t li = 0; li < c.layers.size(); ++li)
        WriteLayer(out, c.layers[li], outDir, compPath + ".layers[" + std::to_string(li) + "]");
      out.Close(']');
    }
    if (!c.selection.empty()) {
      out.Key("selection").Open('[');
      for (const SelectedKeys& s : c.selection) {
        out.Open('{');
        out.Key("layer").Int(s.layer);
        out.Key("stream").Int(s.stream);
        out.Key("keys").Open('[');
        for (int16_t k : s.keys) out.Int(k);
        out.Close(']');
        out.Close('}');
      }
      out.Close(']');
    }
    out.Close('}');
  }
  out.Close(']');
  if (p.activeComp != -1 || p.activeLayer != -1) {
    out.Key("active").Open('{');
    out.Key("composition").Int(p.activeComp);
    out.Key("layer").Int(p.activeLayer);
    out.Close('}');
  }
  out.Close('}');
  CheckSize(out);
}

}  // namespace

std::string ProjectToJson(const ProjectValue& p, const std::string& outDir) {
  JsonText out;
  WriteProject(out, p, outDir);
  return out.Take();
}

ProjectValue ReadProjectFile(const std::string& path, const FootageReader& footage) {
  std::string text;
  if (const std::string why = ReadWholeFile(path, kProjectFileLimit, text); !why.empty())
    throw ProjectError(path + ": " + why);
  try {
    // The folder the file is in, a link to it followed: footage is named from there.
    ReadContext ctx{Real(path).parent_path().string(), footage};
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec)) && !ec) ctx.givenDir = fs::path(path).parent_path().string();
    return Parse(text, ctx);
  } catch (const ProjectError& e) {
    throw ProjectError(path + ": " + e.what());
  } catch (const std::bad_alloc&) {
    throw ProjectError(path + ": the project is too large to hold in memory");
  }
}

namespace {

// Writes the project's text for `path` to `out`, footage named from the folder the file lands in
// (a link is written through to its target, as AtomicFile does).
void WriteProjectText(JsonText& out, const std::string& path, const ProjectValue& project) {
  try {
    WriteProject(out, project, Real(path).parent_path().string());
  } catch (const ProjectError& e) {
    throw ProjectError(path + ": " + e.what());
  }
  out.Spill(true);
}

}  // namespace

void CheckProjectWritable(const std::string& path, const ProjectValue& project) {
  JsonText out([](std::string_view) {});  // the text is made and let go, part by part
  WriteProjectText(out, path, project);
}

void WriteProjectFile(const std::string& path, const ProjectValue& project) {
  // The text goes to the file in parts as it is made, never held whole beside the project; the file
  // is opened with the first part, so a small project that cannot be written touches nothing.
  std::optional<AtomicFile> file;
  JsonText out([&](std::string_view part) {
    if (!file) file.emplace(path);
    file->Write(part.data(), part.size());  // a failed write is told by Commit
  });
  WriteProjectText(out, path, project);
  if (!file->Commit()) throw ProjectError(path + ": cannot write the project file (" + file->error() + ")");
}

}  // namespace orv::host::assist
