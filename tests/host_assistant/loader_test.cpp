// SPDX-License-Identifier: MIT
// The loader's refusals and the project file reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include "damaged_modules.h"
#include "effect_bridge.h"
#include "loader.h"
#include "module_file.h"
#include "project_json.h"
#include "project_refusal.h"
#include "scratch_dir.h"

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

const std::string kPlugins = ORVANE_PLUGIN_DIR;

// Damaged files named as the assistant to run are refused in words, before the system's loader
// sees them (it would fault on segments past the end of the file).
TEST(Loader, DamagedModuleFilesAreRefusedBeforeLoading) {
  ResetHost();
  for (const DamagedModule& d : MakeDamagedModules(kPlugins + "/Zoomcurve.so", FreshDir("damaged_assistants"))) {
    SCOPED_TRACE(d.what);
    try {
      LoadedAssistant::Load(d.path);
      ADD_FAILURE() << "loaded";
    } catch (const host::ModuleError& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind(d.path + ": ", 0), 0u) << message;
      EXPECT_NE(message.find(d.says), std::string::npos) << message;
    }
  }
}

// A plug-in folder's damaged files are passed over, each once with its reason; the effects there
// are installed. A project that needs the effect of a skipped module is refused with its reason.
TEST(Loader, APluginFolderPassesOverDamagedFiles) {
  ResetHost();
  const std::string dir = FreshDir("damaged_folder");
  const std::vector<DamagedModule> damaged = MakeDamagedModules(kPlugins + "/Arithmetic.so", dir);
  std::filesystem::copy_file(kPlugins + "/Tonelift.so", dir + "Tonelift.so");
  std::filesystem::copy_file(kPlugins + "/Zoomcurve.so", dir + "Zoomcurve.so");  // no effect: left out
  PluginFolder folder = ReadPluginFolder(dir);
  ASSERT_EQ(folder.effects.size(), 1u);
  EXPECT_EQ(folder.effects[0].fileName, "Tonelift.so");
  ASSERT_EQ(folder.skipped.size(), damaged.size());
  const std::string arithmetic = host::ReadPropertyList(kPlugins + "/Arithmetic.so").Find(host::StringToCode("eMNA"))->AsCountedString();
  for (const DamagedModule& d : damaged) {
    SCOPED_TRACE(d.what);
    const auto skipped = std::find_if(folder.skipped.begin(), folder.skipped.end(),
                                      [&](const SkippedModule& m) { return m.path == d.path; });
    ASSERT_NE(skipped, folder.skipped.end());
    EXPECT_EQ(skipped->why.rfind(d.path + ": ", 0), 0u) << skipped->why;
    EXPECT_NE(skipped->why.find(d.says), std::string::npos) << skipped->why;
    // Only the cut module's property list still reads: its effect is known, and unusable.
    EXPECT_EQ(skipped->matchName, d.what == "module cut after its resources" ? arithmetic : "");
  }
  SetInstalledEffects(std::move(folder.effects), std::move(folder.skipped));
  const std::string project = R"({"compositions": [{"frameDuration": [1, 30], "layers": [{"effects": [{"match": ")" +
                              arithmetic + R"("}]}]}]})";
  EXPECT_EQ(Refusal(project), "project.compositions[0].layers[0].effects[0].match: the effect \"" + arithmetic +
                                  "\" cannot be used: " + dir + "cut.so: damaged: a segment runs past the end of the file");
  EXPECT_NE(Refusal(R"({"compositions": [{"frameDuration": [1, 30], "layers": [{"effects": [{"match": "ORV None"}]}]}]})")
                .find("no installed effect \"ORV None\""),
            std::string::npos);
  SetInstalledEffects({});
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
      {R"({"compositions": [], "active": {"composition": 0, "layer": 0}})", "project.active.composition: no such composition"},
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
    const std::string what = Refusal(r.text);
    EXPECT_NE(what.find(r.message), std::string::npos) << what;
  }
}

// Every time a project gives is one the hosts hold (715827 s either way, frames of 1/1000 s to
// 500000 s): past that an assistant sampling per frame would run out of memory. Refused with the
// path; the largest are read.
TEST(ProjectFile, TimesPastWhatTheHostsHoldAreRefusedWhereTheyStand) {
  // A composition and a layer with the given fields, its one stream (600 units a second) keyed.
  const auto project = [](const std::string& comp, const std::string& layer, const std::string& keys) {
    return R"({"compositions": [{"frameDuration": [1, 30])" + comp + R"(, "layers": [{"streams": [{"index": 5,
        "dimensions": 1, "keyTimeScale": 600, "keys": [)" + keys + "]}]" + layer + "}]}]}";
  };
  const std::string keyTime = "project.compositions[0].layers[0].streams[0].keys[0].time: must be seconds from "
                              "-715827 to 715827 (from -429496200 to 429496200 at keyTimeScale 600)";
  const std::string frame = "project.compositions[0].frameDuration: expected a frame of 0.001 to 500000 seconds "
                            "(frames per second from 0.000002 to 1000)";
  const std::string duration = "project.compositions[0].duration: must be seconds from 0 to 715827";
  const std::string layer = "project.compositions[0].layers[0].";
  const struct {
    std::string text, message;
  } rows[] = {
      {project("", "", R"({"time": 429496201, "value": [0]})"), keyTime},
      {project("", "", R"({"time": -429496201, "value": [0]})"), keyTime},
      {project("", "", R"({"time": 2147483647, "value": [0]})"), keyTime},
      {R"({"compositions": [{"frameDuration": [1, 30], "layers": [{"streams": [{"index": 5, "dimensions": 1,
          "keyTimeScale": 1, "keys": [{"time": 0, "value": [0]}, {"time": 715828, "value": [1]}]}]}]}]})",
       "streams[0].keys[1].time: must be seconds from -715827 to 715827 (from -715827 to 715827 at keyTimeScale 1)"},
      {project(R"(, "duration": [715828, 1])", "", ""), duration},
      {project(R"(, "duration": [-1, 30])", "", ""), duration},
      {R"({"compositions": [{"frameDuration": [1, 2147483647]}]})", frame},
      {R"({"compositions": [{"frameDuration": [1, 1001]}]})", frame},
      {R"({"compositions": [{"frameDuration": [500001, 1]}]})", frame},
      {project(R"(, "workArea": [[0, 1], [1431655, 2]])", "", ""),
       "project.compositions[0].workArea[1]: must be seconds from 0 to 715827"},
      {project(R"(, "workArea": [[-1, 1], [1, 1]])", "", ""),
       "project.compositions[0].workArea[0]: must be seconds from 0 to 715827"},
      {project("", R"(, "offset": [-715828, 1])", ""), layer + "offset: must be seconds from -715827 to 715827"},
      {project("", R"(, "in": [-1431655, 2])", ""), layer + "in: must be seconds from -715827 to 715827"},
      {project("", R"(, "out": [2147483647, 1])", ""), layer + "out: must be seconds from -715827 to 715827"},
      {project("", R"(, "source": {"footage": "a.png", "fps": 1000.001})", ""),
       layer + "source.fps: must be frames per second from 0.000002 to 1000"},
      {project("", R"(, "source": {"footage": "a.png", "fps": 0.0000019})", ""),
       layer + "source.fps: must be frames per second from 0.000002 to 1000"},
      // The largest of each.
      {project("", "", R"({"time": -429496200, "value": [0]}, {"time": 429496200, "value": [1]})"), ""},
      {project(R"(, "duration": [715827, 1], "workArea": [[0, 1], [1431654, 2]])", "", ""), ""},
      {R"({"compositions": [{"frameDuration": [1, 1000]}, {"frameDuration": [500000, 1]}]})", ""},
      {project("", R"(, "offset": [-715827, 1], "in": [-1431654, 2], "out": [715827, 1])", ""), ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    const std::string what = Refusal(r.text);
    if (r.message.empty()) EXPECT_EQ(what, "");  // read
    else EXPECT_NE(what.find(r.message), std::string::npos) << what;
  }
}

// A module may key a layer past the latest time (a layer starting long before its composition):
// such a key is not written, as the reader would refuse it.
TEST(ProjectFile, KeysPastWhatTheHostsHoldAreNotWritten) {
  ProjectValue p;
  CompValue c;
  LayerValue l;
  StreamValue s;
  s.index = 5;
  s.keys.resize(2);
  s.keys[1].time = 429496200;
  l.streams = {s};
  c.layers = {l};
  p.comps = {c};
  EXPECT_EQ(ParseProject(ProjectToJson(p)), p);
  p.comps[0].layers[0].streams[0].keys[1].time = 429496201;
  try {
    ProjectToJson(p);
    ADD_FAILURE() << "written";
  } catch (const ProjectError& e) {
    EXPECT_EQ(std::string(e.what()),
              "project.compositions[0].layers[0].streams[0].keys[1].time: 429496201 lies outside seconds from "
              "-715827 to 715827 (from -429496200 to 429496200 at keyTimeScale 600) and cannot be written; "
              "nothing was written");
  }
}

// A syntax error is one short line: where, what was expected, what stood there, cut short.
TEST(ProjectFile, SyntaxErrorsAreOneShortLine) {
  const std::string digits(100000, '7'), letters(100000, 'x');
  const struct {
    std::string text, message;
  } rows[] = {
      {R"({"compositions": [], "active": {"composition": 0, }})",
       "not valid JSON at line 1, column 51: expected a key in quotes, not '}'"},
      {"{\n  \"compositions\": [1 2]}", "at line 2, column 22: expected ',' or ']', not '2'"},
      {R"({"compositions" [])", "at line 1, column 17: expected ':', not '['"},
      {R"({"compositions": [true false]})", "expected ',' or ']', not 'false'"},
      {R"({"compositions": [], "a": tru})", "expected a value, not 'tru}' (invalid literal)"},
      {R"({"compositions": [-]})", "expected a value, not '-]' (invalid number; expected digit after '-')"},
      {"[1]]", "at line 1, column 4: expected the end of the text, not ']'"},
      {"", "at line 1, column 1: expected a value, not the end of the text"},
      {"{\"compositions\": [", "expected a value, not the end of the text"},
      // Long input is quoted to 20 bytes.
      {"[" + digits + "]", "the number '77777777777777777777...' is too large"},
      {"{\"a\": \"" + letters, "not '\"xxxxxxxxxxxxxxxxxxx...' (invalid string: missing closing quote)"},
      {"{\"a\": 1 " + digits + "}", "expected ',' or '}', not '77777777777777777777...'"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text.substr(0, 60));
    const std::string what = Refusal(r.text);
    EXPECT_NE(what.find(r.message), std::string::npos) << what;
    EXPECT_LT(what.size(), 160u) << what;
    EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    EXPECT_EQ(what.find("json.exception"), std::string::npos) << what;
  }
}

// Text nested deeper than any project is refused before it is held (10000 levels once held
// 218 MB), with the path cut short; 64 levels are read.
TEST(ProjectFile, NestingDeeperThanAnyProjectIsRefused) {
  const auto arrays = [](size_t depth) {
    return R"({"compositions": [], "x": )" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  std::string objects = R"({"compositions": [], "x": )";
  for (int i = 0; i < 10000; ++i) objects += R"({"a": )";
  objects += "1" + std::string(10000, '}') + "}";
  const struct {
    std::string text, message;
  } rows[] = {
      {arrays(kProjectDepthLimit - 1), "project.x: unknown key"},  // read through, then refused
      {arrays(kProjectDepthLimit), "project.x[0][0]"},
      {arrays(10000), ": nested deeper than 64 levels"},
      {objects, "project.x.a.a.a.a"},
      {R"({"compositions": [{"layers": [{"streams": [{"keys": [{"value": )" + std::string(100, '[') + "]}]}]}]}]}",
       "project.compositions[0].layers[0].streams[0].keys[0].value[0][0][0]"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text.substr(0, 80));
    const std::string what = Refusal(r.text);
    EXPECT_NE(what.find(r.message), std::string::npos) << what;
    EXPECT_LT(what.size(), 180u) << what;
  }
}

// A number that is not finite would be written as null, which no reader takes back: refused with
// its path, and the file at the path stays as it was.
TEST(ProjectFile, NumbersThatAreNotFiniteAreNotWritten) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const auto project = [] {
    ProjectValue p;
    CompValue c;
    c.frameDuration = {1, 30};
    LayerValue l;
    StreamValue position, scale;
    position.index = 3;
    position.dimensions = 2;
    position.flags = gp::StreamConstant;
    scale.index = 4;
    scale.dimensions = 2;
    scale.keys.resize(3);
    for (int16_t i = 0; i < 3; ++i) scale.keys[size_t(i)].time = i * 20;
    l.streams = {position, scale};
    l.source.footage = "/footage/a.png";
    l.source.fps = 24;
    c.layers = {LayerValue{}, l};
    p.comps = {c};
    return p;
  };
  const struct {
    const char* what;
    std::function<void(LayerValue&)> spoil;
    const char* path;
  } rows[] = {
      {"a key's value", [&](LayerValue& l) { l.streams[1].keys[2].value[1] = inf; }, "streams[1].keys[2].value[1]"},
      {"a key's value", [&](LayerValue& l) { l.streams[1].keys[0].value[0] = -inf; }, "streams[1].keys[0].value[0]"},
      {"a tangent", [&](LayerValue& l) { l.streams[1].keys[1].EditShape().outTangent[0] = nan; }, "streams[1].keys[1].outTangent[0]"},
      {"a velocity", [&](LayerValue& l) { l.streams[1].keys[1].EditShape().inVelocity[1] = inf; }, "streams[1].keys[1].inVelocity[1]"},
      {"a constant", [&](LayerValue& l) { l.streams[0].constant[1] = nan; }, "streams[0].constant[1]"},
      {"the footage's rate", [&](LayerValue& l) { l.source.fps = inf; }, "source.fps"},
  };
  const std::string dir = FreshDir("not_finite"), file = dir + "p.json";
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    ProjectValue p = project();
    EXPECT_NO_THROW(ProjectToJson(p));
    r.spoil(p.comps[0].layers[1]);
    std::ofstream(file) << "earlier\n";
    try {
      WriteProjectFile(file, p);
      ADD_FAILURE() << "written";
    } catch (const ProjectError& e) {
      EXPECT_NE(std::string(e.what()).find(file + ": project.compositions[0].layers[1]." + r.path + ": "),
                std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("; nothing was written"), std::string::npos) << e.what();
    }
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier\n");
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"p.json"});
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
  k.EditShape().outVelocity[1] = 3.5;
  k.EditShape().inTangent[0] = -2;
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
