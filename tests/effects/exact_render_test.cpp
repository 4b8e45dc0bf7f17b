// SPDX-License-Identifier: MIT
// Exact renders: effects whose kernels are tuned for speed render a varied picture (soft and hard
// alpha edges, transparent holes, colour everywhere) to the same bytes as before, pinned by hash.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "classlib/dialog_runtime.h"
#include "effect_host.h"
#include "param_text.h"

namespace orv {
namespace {

constexpr int32_t kWidth = 131, kHeight = 87;

// Colours from a mixing hash; alpha opaque in a disc and a bar, soft at the disc's rim, with a
// transparent hole and a strip of noise.
host::Image Picture(uint32_t seed) {
  host::Image image(kWidth, kHeight);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ seed;
      h ^= h >> 13, h *= 0x5BD1E995u, h ^= h >> 15;
      const int32_t dx = x - 60, dy = y - 40, d2 = dx * dx + dy * dy;
      int32_t alpha = d2 < 30 * 30 ? 255 : (d2 < 36 * 36 ? 255 - (d2 - 900) / 2 : 0);
      if (y >= 70 && y < 78 && x >= 10) alpha = 255;
      if (d2 < 6 * 6) alpha = 0;
      if (x >= 110) alpha = int32_t(h >> 24);
      image.at(x, y) = {uint8_t(alpha), uint8_t(x * 2 + (h & 15)), uint8_t(y * 3 + ((h >> 4) & 15)),
                        uint8_t((x ^ y) + ((h >> 8) & 63))};
    }
  return image;
}

uint64_t Fnv1a(const host::Image& image) {
  uint64_t h = 0xCBF29CE484222325u;
  auto mix = [&h](uint8_t b) { h = (h ^ b) * 0x100000001B3u; };
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x) {
      const ArgbPixel& p = image.at(x, y);
      for (uint8_t b : {p.alpha, p.red, p.green, p.blue}) mix(b);
    }
  return h;
}

struct Row {
  const char* module;
  int32_t quality;
  std::vector<std::pair<const char*, const char*>> settings;
  double seconds;
  uint64_t hash;
  int32_t aspectNum = 1, aspectDen = 1;  // the pixel aspect the host hands the render
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"Twirl", 1, {{"Angle", "180"}, {"Twirl Radius", "40"}, {"Twirl Center", "55,38"}}, 0, 0x461CB35B0C2AB4CDu},
      {"Twirl", 1, {{"Angle", "-1500"}, {"Twirl Radius", "70"}}, 0, 0x5890E7117535A94Cu},
      {"Planeturn", 0, {{"Swivel", "35"}, {"Tilt", "-20"}, {"Distance to Image", "15"}}, 0, 0x85433F45424BA545u},
      {"Planeturn", 1, {{"Swivel", "35"}, {"Tilt", "-20"}, {"Distance to Image", "15"}}, 0, 0xDDDB5AEE7BDEE633u},
      {"Planeturn", 1, {{"Swivel", "-50"}, {"Tilt", "10"}, {"Specular Highlight", "on"}}, 0, 0xA1FDF28DB026D17Bu},
      {"Chiselrim", 0, {{"Edge Thickness", "3.5"}, {"Light Angle", "30"}}, 0, 0xF8B9D7C163555754u},
      {"Chiselrim", 1, {{"Edge Thickness", "3.5"}, {"Light Angle", "30"}}, 0, 0xF2E81AAE0EE893C5u},
      {"Chiselrim", 1, {{"Edge Thickness", "1.37"}, {"Light Intensity", "1"}, {"Light Color", "200,90,30"}}, 0,
       0xD065DB88459163C9u},
      {"Chiselrim", 1, {{"Edge Thickness", "40"}, {"Light Angle", "-100"}}, 0, 0xC3C314625BFE0DA7u},
      {"Sinewobble", 1, {{"Wave Height", "13"}, {"Direction", "30"}, {"Antialiasing (Best Quality Only)", "High"}},
       0.3, 0xB1A69B4FD56CB366u},
      {"Sinewobble", 1, {{"Wave Type", "Smooth Noise"}, {"Pinning", "Center"}}, 0, 0x4BB1023EA83E43A6u},
      {"Quadfit", 1,
       {{"Upper Left", "10,5"}, {"Upper Right", "120,0"}, {"Lower Left", "0,80"}, {"Lower Right", "131,70"}}, 0,
       0xFAAF777715F6A763u},
      {"Quadfit", 0,
       {{"Upper Left", "10,5"}, {"Upper Right", "120,0"}, {"Lower Left", "0,80"}, {"Lower Right", "131,70"}}, 0,
       0x4CEF56A2E7F5EE1Cu},
      {"Bulge", 1,
       {{"Horizontal Radius", "50"}, {"Vertical Radius", "35"}, {"Antialiasing (Best Quality Only)", "High"},
        {"Taper Radius", "10"}, {"Pinning", "on"}}, 0, 0xFD711E3C20DD085Fu},
      {"Bulge", 1, {{"Horizontal Radius", "70"}, {"Bulge Height", "-2"}}, 0, 0x67F09393D235DA65u},
      // Mirrored, with corners between pixels and a strong perspective.
      {"Quadfit", 1,
       {{"Upper Left", "120.3,3.75"}, {"Upper Right", "8.5,10.2"}, {"Lower Left", "125.6,84.1"},
        {"Lower Right", "2.25,70.9"}}, 0, 0xF6414E5974B443C8u},
      {"Quadfit", 0,
       {{"Upper Left", "120.3,3.75"}, {"Upper Right", "8.5,10.2"}, {"Lower Left", "125.6,84.1"},
        {"Lower Right", "2.25,70.9"}}, 0, 0x038768185668599Fu},
      {"Quadfit", 1,
       {{"Upper Left", "60.4,0.5"}, {"Upper Right", "70.1,0"}, {"Lower Left", "0,86.5"}, {"Lower Right", "130.7,86"}},
       0, 0x0632F1967CE4EB2Fu},
      // Shrunk past the widest footprint, and enlarged beyond the layer on every side.
      {"Quadfit", 1,
       {{"Upper Left", "40.5,30.25"}, {"Upper Right", "46.6,30"}, {"Lower Left", "40.2,34.7"},
        {"Lower Right", "46.1,35.3"}}, 0, 0x22EA10D4ADA41080u},
      {"Quadfit", 1,
       {{"Upper Left", "-30.5,-20.25"}, {"Upper Right", "160,-10"}, {"Lower Left", "-10,110.5"},
        {"Lower Right", "150.3,95"}}, 0, 0x195E16B01775446Du},
      {"Quadfit", 0,
       {{"Upper Left", "-30.5,-20.25"}, {"Upper Right", "160,-10"}, {"Lower Left", "-10,110.5"},
        {"Lower Right", "150.3,95"}}, 0, 0x0944DFE7A689CF3Eu},
      {"Bulge", 1,
       {{"Horizontal Radius", "60"}, {"Vertical Radius", "45"}, {"Bulge Center", "70.5,35.25"},
        {"Bulge Height", "0.7"}, {"Taper Radius", "25"}, {"Pinning", "on"}}, 0, 0x2CAA0CC699DB82DFu},
      {"Bulge", 0,
       {{"Horizontal Radius", "80"}, {"Vertical Radius", "20"}, {"Bulge Center", "30.75,60.5"},
        {"Bulge Height", "-1.5"}, {"Antialiasing (Best Quality Only)", "High"}}, 0, 0xC883120CAC5E7739u},
      {"Bulge", 1, {{"Horizontal Radius", "50"}, {"Bulge Center", "64.3,40.6"}, {"Taper Radius", "8"}}, 0, 0xCD781C62570C305Bu, 2, 1},
      {"Bulge", 1,
       {{"Horizontal Radius", "30"}, {"Vertical Radius", "60"}, {"Bulge Height", "3.2"},
        {"Antialiasing (Best Quality Only)", "High"}, {"Pinning", "on"}}, 0, 0x653DCD572EA47204u, 1, 2},
      {"Ripple", 1, {{"Radius", "40"}, {"Wave Height", "9"}, {"Wave Width", "7"}, {"Ripple Phase", "30"}}, 0.35, 0x2A5FD3C8A4912B15u},
      {"Ripple", 1,
       {{"Radius", "70"}, {"Type of Conversion", "Symmetric"}, {"Center of Ripple", "40.5,30.25"},
        {"Wave Speed", "-2.5"}, {"Wave Height", "31"}}, 0.6, 0xC9B495CEDAD65D54u},
      {"Ripple", 1, {{"Radius", "100"}, {"Type of Conversion", "Symmetric"}, {"Center of Ripple", "0,80"}}, 0.1, 0x68AA377589A10349u,
       2, 1},
      {"Ripple", 1, {{"Radius", "60"}, {"Wave Height", "50"}, {"Center of Ripple", "100.75,20.5"}}, 0, 0x8D64AF375A79C845u, 2, 3},
      {"Chronoshift", 1, {{"Max Displacement Time [sec]", "1.5"}, {"Time Resolution [fps]", "10"}}, 0.8,
       0x0CE29EA0E4716C22u},
      {"Borderslope", 1, {{"Edge Thickness", "0.23"}, {"Light Angle", "100"}}, 0, 0xE4FA3F59CA39351Fu},
      {"Borderslope", 1, {{"Edge Thickness", "0.5"}, {"Light Intensity", "1"}, {"Light Color", "10,200,255"}}, 0,
       0x614557B645C11B9Du},
      {"Glyphline", 1, {{"Size", "40"}, {"Composite On Original", "on"}}, 0, 0x48BE83F1BDB99361u},
      {"Glyphline", 0, {{"Size", "40"}}, 0, 0xAED674AF2E063E09u},
  };
  return rows;
}

// Every layer shows the picture; the effect's own layer is a sequence whose frames differ, so
// effects that read other times (Chronoshift) see different pictures.
host::RenderResult RenderRow(const Row& row) {
  host::EffectSession s(host::LoadedEffect::Load(std::string(ORVANE_PLUGIN_DIR) + "/" + row.module + ".so"));
  s.Open();
  for (const auto& [name, value] : row.settings) {
    const int32_t index = s.FindParam(name);
    EXPECT_GT(index, 0) << name;
    if (index > 0) host::SetParamFromText(s.params()[size_t(index) - 1], value);
  }
  host::LayerSource sequence;
  sequence.fps = 10;
  for (uint32_t i = 0; i < 40; ++i) sequence.frames.push_back(Picture(i * 977u));
  s.SetLayer(0, sequence);
  for (int32_t i = 1; i < s.paramCount(); ++i)
    if (s.params()[size_t(i) - 1].definition.kind == ParamLayer) s.SetLayer(i, Picture(12345u));
  if (std::string(row.module) == "Glyphline") {
    host::assist::ScriptDialog(0, {host::assist::ParseDialogAnswer("3=Orvane\rglyphs"),
                                   host::assist::DialogAction{host::assist::DialogAction::Return}});
    s.OptionsDialog();
  }
  host::RenderRequest request;
  request.quality = row.quality;
  request.seconds = row.seconds;
  request.rowPadBytes = 12;
  s.input().aspectNum = row.aspectNum;
  s.input().aspectDen = row.aspectDen;
  return s.Render(request);
}

TEST(ExactRender, TunedKernelsRenderAsPinned) {
  for (size_t i = 0; i < Rows().size(); ++i) {
    const Row& row = Rows()[i];
    SCOPED_TRACE("row " + std::to_string(i) + " " + row.module + " quality " + std::to_string(row.quality));
    const host::RenderResult r = RenderRow(row);
    ASSERT_EQ(r.error, 0) << r.message;
    char got[32];
    std::snprintf(got, sizeof got, "0x%016llX", static_cast<unsigned long long>(Fnv1a(r.output.ToImage())));
    EXPECT_EQ(Fnv1a(r.output.ToImage()), row.hash) << "got " << got;
  }
}

}  // namespace
}  // namespace orv
