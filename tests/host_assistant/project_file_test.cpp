// SPDX-License-Identifier: MIT
// The project file's form and limits: the compact text the writer gives, numbers that read back
// bit for bit, projects at the hosts' limits written and read back whole, arrays past them refused
// naming the place, and a text the reader would refuse never written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixtures.h"
#include "host_state.h"
#include "project_json.h"
#include "project_refusal.h"

namespace orv::test {
namespace {

using namespace orv::host::assist;

ProjectValue OneLayer(LayerValue layer) {
  CompValue c;
  c.layers = {std::move(layer)};
  ProjectValue p;
  p.comps = {std::move(c)};
  p.activeComp = 0;
  p.activeLayer = 0;
  return p;
}

// Every field at the reader's default is left out; no spaces; the reader's defaults come back.
TEST(ProjectFile, WritesTheCompactForm) {
  ProjectValue p = ScaleProject({1, 30}, 30, {Key(0, 1, 1), Key(15, 1.5, 0.25)}, {1});
  p.comps[0].layers[0].streams[2].keys[1].inCode = 3;
  p.comps[0].layers[0].streams[2].keys[1].EditShape().inVelocity[0] = -0.1;
  const std::string expected =
      R"({"compositions":[{"name":"comp","frameDuration":[1,30],"layers":[{"name":"layer","streams":[)"
      R"({"index":2,"dimensions":2},)"
      R"({"index":3,"dimensions":2,"keyTimeScale":30,"keys":[{"time":0,"value":[10,10]},{"time":30,"value":[20,20]}]},)"
      R"({"index":4,"dimensions":2,"keyTimeScale":30,"keys":[{"time":0,"value":[1,1]},)"
      R"({"time":15,"value":[1.5,0.25],"in":3,"inVelocity":[-0.1,0]}]},)"
      R"({"index":5,"dimensions":1}]}],"selection":[{"layer":0,"stream":4,"keys":[1]}]}],)"
      R"("active":{"composition":0,"layer":0}})";
  EXPECT_EQ(ProjectToJson(p), expected);
  EXPECT_EQ(ParseProject(expected), p);
}

// The shortest text that reads back to the same double (a tie to the plain form), its exponent
// without "+" or leading zeros.
TEST(ProjectFile, NumbersReadBackBitForBit) {
  struct Row {
    double value;
    const char* text;
  };
  const Row rows[] = {{0, "0"},           {-0.0, "-0.0"},         {0.1, "0.1"},       {100, "100"},
                      {1000, "1e3"},      {1e9, "1e9"},           {1e-7, "1e-7"},     {0.001, "1e-3"}, {0.0123, "0.0123"},
                      {1.0 / 3, "0.3333333333333333"},            {-2.5e-300, "-2.5e-300"},
                      {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e308"},
                      {123456789012345680000.0, "123456789012345683968"}, {4503599627370497.0, "4503599627370497"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    LayerValue l;
    l.streams = {Animated(2, 1, 600, {Key(0, r.value)})};
    const std::string text = ProjectToJson(OneLayer(l));
    EXPECT_NE(text.find(std::string("\"value\":[") + r.text + "]"), std::string::npos) << text;
    const double back = ParseProject(text).comps[0].layers[0].streams[0].keys[0].value[0];
    EXPECT_EQ(std::memcmp(&back, &r.value, sizeof back), 0) << back;
  }
}

// A stream of the most keys a stream holds, and a composition of the most layers it holds, are
// written and read back as they were; so is what the engine makes of them.
TEST(ProjectFile, RoundTripsAtTheLimits) {
  std::vector<KeyValue> keys;
  for (int32_t k = 0; k < INT16_MAX; ++k) {
    keys.push_back(Key(k, k / 7.0, -k * 1e-3));
    keys.back().EditShape().outVelocity[1] = k % 5;
  }
  LayerValue l;
  l.streams = {Animated(3, 2, 600, std::move(keys))};
  const ProjectValue manyKeys = OneLayer(l);
  const std::string text = ProjectToJson(manyKeys);
  EXPECT_EQ(ParseProject(text), manyKeys);
  LoadProject(manyKeys);
  EXPECT_EQ(ProjectToJson(SaveProject()), text);

  ProjectValue manyLayers = OneLayer({});
  manyLayers.comps[0].layers.resize(INT16_MAX);
  manyLayers.comps[0].layers.back().name = "last";
  const std::string layers = ProjectToJson(manyLayers);
  EXPECT_EQ(ParseProject(layers), manyLayers);
  LoadProject(manyLayers);
  EXPECT_EQ(SaveProject(), manyLayers);
  // A layer that holds nothing has only the streams its record names made for it.
  EXPECT_EQ(H().streams.size(), size_t(2 * INT16_MAX));
  ResetHost();
}

// What was read is written back no longer than it was, however it was spaced or spelt.
TEST(ProjectFile, RewritesNoLongerThanRead) {
  const std::string text = R"({ "compositions" : [ { "frameDuration" : [ 1 , 30 ], "width": 640, "duration": [10, 1],
      "layers": [ {}, { "name": "a\u0041", "offset": [0, 1], "stretch": [1, 1], "streams": [
        { "index": 4, "dimensions": 2, "keyTimeScale": 600, "constant": [0, 0.0] },
        { "index": 5, "name": "", "dimensions": 1, "keys": [ { "time": 0, "value": [1E3], "in": 1, "out": 1,
          "inVelocity": [0], "flags": 0 } ] } ] } ], "selection": [] } ], "active": {"composition": -1, "layer": -1} })";
  const ProjectValue p = ParseProject(text);
  const std::string written = ProjectToJson(p);
  EXPECT_EQ(written,
            R"({"compositions":[{"frameDuration":[1,30],"layers":[{},{"name":"aA","streams":[{"index":4,"dimensions":2},)"
            R"({"index":5,"dimensions":1,"keys":[{"time":0,"value":[1e3]}]}]}]}]})");
  EXPECT_EQ(ParseProject(written), p);
}

// Arrays longer than the hosts hold are refused at the first element past the limit, named by it.
TEST(ProjectFile, RefusesArraysPastTheHostsLimits) {
  const auto repeat = [](const std::string& item, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += (i ? "," : "") + item;
    return s;
  };
  const std::string comp = R"({"compositions":[{"frameDuration":[1,30],)";
  struct Row {
    std::string text, message;
  };
  const Row rows[] = {
      {comp + R"("layers":[)" + repeat("{}", 32768) + "]}]}",
       "project.compositions[0].layers[32767]: a composition holds at most 32767 layers"},
      {comp + R"("layers":[{"streams":[{"index":0,"dimensions":1,"keys":[)" +
           repeat(R"({"time":0,"value":[0]})", 32768) + "]}]}]}]}",
       "project.compositions[0].layers[0].streams[0].keys[32767]: a stream holds at most 32767 keys"},
      {comp + R"("layers":[{"streams":[)" + repeat("0", 32769) + "]}]}]}",
       "project.compositions[0].layers[0].streams[32768]: a layer holds at most 32768 streams"},
      {comp + R"("layers":[{"effects":[)" + repeat("0", 512) + "]}]}]}",
       "project.compositions[0].layers[0].effects[511]: a layer holds at most 511 effects"},
      {comp + R"("selection":[{"layer":0,"stream":0,"keys":[)" + repeat("0", 32768) + "]}]}]}",
       "project.compositions[0].selection[0].keys[32767]: a keyframe selection holds at most 32767 keys of one "
       "stream"},
  };
  for (const Row& r : rows) EXPECT_EQ(Refusal(r.text), r.message);
  // Elsewhere an array of the same length is only what it is.
  EXPECT_EQ(Refusal(comp + R"("layers":[{"name":[)" + repeat("0", 32768) + "]}]}]}"),
            "project.compositions[0].layers[0].name: expected a string");
}

// A project grown past what the reader takes is refused in words, nothing of it written.
TEST(ProjectFile, RefusesToWriteWhatTheReaderWouldRefuse) {
  ProjectValue p = OneLayer({});
  p.comps[0].layers.resize(65);
  for (LayerValue& l : p.comps[0].layers) l.name.assign(size_t(1) << 20, 'x');
  try {
    ProjectToJson(p);
    ADD_FAILURE();
  } catch (const ProjectError& e) {
    EXPECT_EQ(std::string(e.what()),
              "project: written, it would be larger than 64 MiB, the most a project file may be; nothing was written");
  }
  p.comps[0].layers.resize(63);
  EXPECT_LE(ProjectToJson(p).size(), kProjectFileLimit);
}

// A NUL byte never ends the text early: one after the project, between tokens or in a string is
// refused where it stands; a \u0000 in any name or path is refused naming it, the message whole.
TEST(ProjectFile, RefusesNulBytesWhereTheyStand) {
  using namespace std::string_literals;
  const std::string layer = R"({"compositions":[{"frameDuration":[1,30],"layers":[{)";
  const std::string nulInText = ": a NUL character (\\u0000) cannot stand in a name or path";
  struct Row {
    std::string text, message;
  };
  const Row rows[] = {
      {R"({"compositions":[]})" + "\0 {{{ not json"s,
       "not valid JSON at line 1, column 20: a NUL byte after the project, where only white space may follow"},
      {"{\"compositions\":[]}\n  \0"s,
       "not valid JSON at line 2, column 3: a NUL byte after the project, where only white space may follow"},
      {"{\"compositions\":\0[]}"s, "not valid JSON at line 1, column 17: expected a value, not a NUL byte"},
      {"{\0\"compositions\":[]}"s, "not valid JSON at line 1, column 2: expected a key in quotes, not a NUL byte"},
      {"{\"compositions\":[]\0}"s, "not valid JSON at line 1, column 19: expected ',' or '}', not a NUL byte"},
      {"{\"compositions\":[],\"a\0b\":1}"s, "not valid JSON at line 1, column 22: a NUL byte in a string"},
      {R"({"compositions":[{"name":"a\u0000b","frameDuration":[1,30]}]})",
       R"(project.compositions[0].name: "a\u0000b")" + nulInText},
      {layer + R"("name":"a\u0000b"}]}]})", R"(project.compositions[0].layers[0].name: "a\u0000b")" + nulInText},
      {layer + R"("streams":[{"index":3,"name":"\u0000","dimensions":2}]}]}]})",
       R"(project.compositions[0].layers[0].streams[0].name: "\u0000")" + nulInText},
      {layer + R"("source":{"footage":"plate.png\u0000.txt"}}]}]})",
       R"(project.compositions[0].layers[0].source.footage: "plate.png\u0000.txt")" + nulInText},
      {layer + R"("source":{"audio":"a.wav\u0000b.wav"}}]}]})",
       R"(project.compositions[0].layers[0].source.audio: "a.wav\u0000b.wav")" + nulInText},
      {layer + R"("effects":[{"match":"VORN\u0000Quadfit"}]}]}]})",
       R"(project.compositions[0].layers[0].effects[0].match: "VORN\u0000Quadfit")" + nulInText},
      {R"({"compositions":[],"a\u0000b":1})", R"(project.a\u0000b: unknown key)"},
      {R"({"compositions":[],"x\u0000":1,"x\u0000":2})", R"(project.x\u0000: key given twice)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.message);
    const std::string what = Refusal(r.text);
    EXPECT_EQ(what, r.message);
    EXPECT_EQ(what.find('\0'), std::string::npos);
  }
  // White space after the project is no more than that.
  EXPECT_EQ(Refusal("{\"compositions\":[]} \t\r\n"), "");
}

// Messages name the keys the file has, and quote what the user wrote cut to a readable length
// with its full length, never a whole megabyte.
TEST(ProjectFile, MessagesNameTheFilesKeysAndCutLongText) {
  const std::string huge(size_t(1) << 20, 'k'), shown = std::string(60, 'k') + "...";
  const std::string layer = R"({"compositions":[{"frameDuration":[1,30],"layers":[{)";
  struct Row {
    std::string text, message;
  };
  const Row rows[] = {
      {R"({"compositions":[{"frameDuration":[1,30]}],"active":{"composition":-1,"layer":0}})",
       "project.active.layer: no such layer in the active composition"},
      {R"({"compositions":[],"active":{"composition":1,"layer":-1}})",
       "project.active.composition: no such composition"},
      {R"({"compositions":[],")" + huge + R"(":1})", "project." + shown + ": unknown key"},
      {layer + R"("source":{"footage":")" + huge + R"("}}]}]})",
       "project.compositions[0].layers[0].source.footage: the path \"" + shown +
           "\" (1048576 bytes) is longer than the 4095 bytes a path may have"},
      {layer + R"("source":{"audio":")" + huge + R"("}}]}]})",
       "project.compositions[0].layers[0].source.audio: the path \"" + shown +
           "\" (1048576 bytes) is longer than the 4095 bytes a path may have"},
      {layer + R"("effects":[{"match":")" + huge + R"("}]}]}]})",
       "project.compositions[0].layers[0].effects[0].match: no installed effect \"" + shown + "\" (1048576 bytes)"},
      // Text that is not UTF-8 is refused as it is read, the byte shown.
      {"{\"compositions\":[],\"a\xFF\":1}", "not valid JSON at line 1, column 22: expected a key in quotes, not "
                                            "'\"a\\xFF' (invalid string: ill-formed UTF-8 byte)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.message);
    EXPECT_EQ(Refusal(r.text), r.message);
  }
}

// JSON text has no form for bytes that are not UTF-8: a name or path holding them is refused
// naming its place, in words and never in the library's; written from the folder they lie in,
// the same footage is only a relative path and is written.
TEST(ProjectFile, TextThatIsNotUtf8IsNotWritten) {
  LayerValue named;
  named.name = "plate\xFF";
  LayerValue footage;
  footage.source.footage = "/projects/odd\xC3(dir/plate.png";
  struct Row {
    ProjectValue project;
    std::string message;
  };
  const Row rows[] = {
      {OneLayer(named), R"(project.compositions[0].layers[0].name: "plate\xFF" is not UTF-8 text)"},
      {OneLayer(footage), R"(project.compositions[0].layers[0].source.footage: "/projects/odd\xC3(dir/plate.png" is not )"
                          "UTF-8 text"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.message);
    try {
      ProjectToJson(r.project);
      ADD_FAILURE();
    } catch (const ProjectError& e) {
      EXPECT_EQ(std::string(e.what()), r.message + ", as a project file must be; nothing was written");
    }
  }
  EXPECT_THROW(CheckProjectWritable("/projects/elsewhere/out.json", OneLayer(footage)), ProjectError);
  CheckProjectWritable("/projects/odd\xC3(dir/out.json", OneLayer(footage));
  EXPECT_NE(ProjectToJson(OneLayer(footage), "/projects/odd\xC3(dir").find(R"("footage":"plate.png")"), std::string::npos);
}

// The file is written in parts as its text is made: a project of many parts lands byte for byte as
// its text; one refused after parts went out leaves the file that was there, and nothing beside it.
TEST(ProjectFile, WritesTheFileInPartsWholeOrNotAtAll) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("orvane_project_parts_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "p.json").string();
  const auto contents = [&] {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  };
  std::vector<KeyValue> keys;
  for (int32_t k = 0; k < INT16_MAX; ++k) keys.push_back(Key(k, k / 7.0, -k * 1e-3));
  LayerValue layer;
  layer.streams = {Animated(3, 2, 600, std::move(keys))};
  ProjectValue p = OneLayer(layer);
  p.comps[0].layers.assign(3, layer);
  const std::string text = ProjectToJson(p);
  ASSERT_GT(text.size(), size_t(3) << 20);  // parts of 1 MiB, and the rest
  WriteProjectFile(path, p);
  EXPECT_EQ(contents(), text);

  p.comps[0].layers[2].streams[0].keys.back().value[1] = std::nan("");
  try {
    WriteProjectFile(path, p);
    ADD_FAILURE();
  } catch (const ProjectError& e) {
    EXPECT_EQ(std::string(e.what()), path + ": project.compositions[0].layers[2].streams[0].keys[32766].value[1]: not a "
                                            "number cannot be written; nothing was written");
  }
  EXPECT_EQ(contents(), text);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orv::test
