// SPDX-License-Identifier: MIT
// The loader's refusals and the project file reader.
#include <gtest/gtest.h>

#include "loader.h"
#include "module_file.h"
#include "project_json.h"

namespace orv::test {
namespace {

using namespace orv::host::assist;

TEST(Loader, AnEntryThatFillsNoCommandCallbackIsNotLoaded) {
  ResetHost();
  try {
    LoadedAssistant::Load(NO_COMMAND_MODULE);
    FAIL() << "loaded";
  } catch (const host::ModuleError& e) {
    EXPECT_NE(std::string(e.what()).find("NoCommand is not loaded: its entry reported success but left no command "
                                         "callback"),
              std::string::npos)
        << e.what();
  }
  EXPECT_THROW(LoadedAssistant::Load("no-such-module.so"), host::ModuleError);
}

TEST(ProjectFile, MalformedFilesSayWhatAndWhere) {
  struct Row {
    const char* text;
    const char* message;
  } rows[] = {
      {"{", "not valid JSON"},
      {"1e0740", "not valid JSON"},  // a number past any double: refused, not thrown past the reader
      {R"({"compositions": [{"frameDuration": [1, 30], "width": -1e999}]})", "not valid JSON"},
      {"{}", "project: missing \"compositions\""},
      {R"({"compositions": [{"frameDuration": [1]}]})", "project.compositions[0].frameDuration: expected [value, scale]"},
      {R"({"compositions": [{"frameDuration": [0, 30]}]})",
       "project.compositions[0].frameDuration: a frame must last longer than 0"},
      {R"({"compositions": [{"frameDuration": [1, 0]}]})",
       "project.compositions[0].frameDuration[1]: must be from 1 to 4294967295"},
      {R"({"compositions": [{"frameDuration": [1, 30], "layers": [{"streams": [{"index": 4, "dimensions": 2,
          "keys": [{"time": 5, "value": [1, 1]}, {"time": 5, "value": [2, 2]}]}]}]}]})",
       "project.compositions[0].layers[0].streams[0].keys[1].time: key times must increase"},
      {R"({"compositions": [{"frameDuration": [1, 30], "layers": [{"streams": [{"index": 4, "dimensions": 2,
          "keys": [{"time": 5, "value": [1]}]}]}]}]})",
       "project.compositions[0].layers[0].streams[0].keys[0].value: expected 2 numbers"},
      {R"({"compositions": [{"frameDuration": [1, 30], "selection": [{"layer": 0, "stream": 4, "keys": [0]}]}]})",
       "project.compositions[0].selection[0].layer: no such layer"},
      {R"({"compositions": [], "active": {"composition": 0, "layer": 0}})", "project.activeComp: no such composition"},
      // A misspelt key is refused where it stands, at every level.
      {R"({"compositions": [], "activ": {}})", "project.activ: unknown key"},
      {R"({"compositions": [{"frameDuration": [1, 30], "layer": []}]})", "project.compositions[0].layer: unknown key"},
      {R"({"compositions": [{"frameDuration": [1, 30], "layers": [{"source": {"width": 4, "height": 4, "fsp": 3}}]}]})",
       "project.compositions[0].layers[0].source.fsp: unknown key"},
      {R"({"compositions": [{"frameDuration": [1, 30], "layers": [{"streams": [{"index": 4, "dimensions": 1,
          "keyframes": [{"time": 0, "value": [1]}]}]}]}]})",
       "project.compositions[0].layers[0].streams[0].keyframes: unknown key"},
      {R"({"compositions": [{"frameDuration": [1, 30], "layers": [{"streams": [{"index": 4, "dimensions": 1,
          "keys": [{"time": 0, "value": [1], "inCode": 2}]}]}]}]})",
       "project.compositions[0].layers[0].streams[0].keys[0].inCode: unknown key"},
      {R"({"compositions": [{"frameDuration": [1, 30], "selection": [{"layer": 0, "stream": 4, "key": [0]}]}]})",
       "project.compositions[0].selection[0].key: unknown key"},
      {R"({"compositions": [{"frameDuration": [1, 30], "layers": [{"effects": [{"match": "X", "on": true}]}]}]})",
       "project.compositions[0].layers[0].effects[0].on: unknown key"},
      // A key given twice is refused where it stands too: the parser would keep the last silently.
      {R"({"compositions": [], "compositions": []})", "project.compositions: key given twice"},
      {R"({"compositions": [{"frameDuration": [1, 30], "layers": [{"streams": [{"index": 4, "dimensions": 1,
          "keys": [{"time": 0, "value": [1]}, {"time": 1, "value": [2], "time": 2}]}]}]}]})",
       "project.compositions[0].layers[0].streams[0].keys[1].time: key given twice"},
      {R"({"compositions": [{"frameDuration": [1, 30], "workArea": [[0, 30], [1, 30]],
          "selection": [{"layer": 0, "stream": 4, "keys": [0, 1]}, {"layer": 0, "layer": 1}]}]})",
       "project.compositions[0].selection[1].layer: key given twice"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    try {
      ParseProject(r.text);
      ADD_FAILURE() << "accepted";
    } catch (const ProjectError& e) {
      EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
    }
  }
}

TEST(ProjectFile, WritingAndReadingBackGivesTheSameProject) {
  ProjectValue p;
  CompValue c;
  c.name = "c";
  c.frameDuration = {1001, 30000};
  LayerValue l;
  l.name = "l";
  l.offset = {-3, 2};
  l.stretch = {-1, 2};
  StreamValue s;
  s.index = 3;
  s.dimensions = 2;
  s.flags = gp::StreamSpatial;
  KeyValue k;
  k.time = 7;
  k.value[0] = 0.1;
  k.value[1] = -1e-300;
  k.inCode = 0, k.outCode = 2;
  k.outVelocity[1] = 3.5;
  k.inTangent[0] = -2;
  k.flags = 0x38;
  s.keys = {k};
  StreamValue constant;
  constant.index = 5;
  constant.flags = gp::StreamConstant;
  constant.constant[0] = 45;
  l.streams = {s, constant};
  c.layers = {l};
  c.selection = {{0, 3, {0}}};
  p.comps = {c};
  p.activeComp = 0;
  p.activeLayer = 0;
  EXPECT_EQ(ParseProject(ProjectToJson(p)), p);
}

}  // namespace
}  // namespace orv::test
